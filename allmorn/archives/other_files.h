// The disc's files that belong to no archive: a README.TXT, a picture of
// the box, an installer. The report lists every one of them (in the
// "Other files" section, bounded as its other lists are), and what a
// browser shows as it is, plain text and pictures, is copied into
// OUTDIR/other/, each at its path on the disc (source/output_paths.h
// settles the names), through the sink like every other output.
//
//   .txt                         text: UTF-8 as it is, anything else taken
//                                as Shift-JIS and converted to UTF-8 by the
//                                articles' byte rules (article_text.h), so
//                                that a browser shows it
//   .jpg .jpeg .png .gif .bmp    pictures, as they are
//
// Nothing else is copied: a page (.htm) would run its scripts and lead to
// files that are not there, and a program is nothing to read. A file is read
// no further than the disc holds of it, one that the disc gives several
// names is copied once, and one larger than kMaxOtherFileBytes, or past
// kMaxOtherFilesBytes in all, is listed, not copied.
#pragma once

#include <vector>

#include "rescue.h"
#include "scanner.h"

namespace morn::all {

// A text or picture larger than this is not a readme or a photo of the box:
// listed, not copied.
constexpr uint64_t kMaxOtherFileBytes = 64u << 20;
// All of them together hold no more than this: a damaged or hostile disc
// whose entries give overlapping stretches of it again and again could
// otherwise make copies many times its size. Past it, files are listed.
constexpr uint64_t kMaxOtherFilesBytes = uint64_t{1} << 30;

// Lists `files` in the report and copies the texts and pictures among them.
void exportOtherFiles(Rescue& rescue, const std::vector<OtherFile>& files);

}  // namespace morn::all
