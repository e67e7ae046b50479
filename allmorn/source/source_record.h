// Which source a rescue in OUTDIR came from, so that a second disc of a set
// rescued into the same OUTDIR does not replace the first.
//
// A rescue replaces the earlier one in its OUTDIR (core/written_files.h):
// right for a rerun of the same disc, which must leave no file of the old
// run behind, but a loss for another disc, whose rescue would remove every
// file of the first. So the list of written files records the source, and
// a run refuses an OUTDIR that holds the rescue of another one unless
// --replace is given.
//
// A path does not tell a source: disc 2 goes into the same drive, or is
// mounted where disc 1 was, and an image may be moved or copied. What
// tells it is what the rescue is made of, its contents key: every
// archive's place and names (as a case-insensitive file system sees them,
// so that a copy with other cases is the same source) and the recorded
// sizes of its files, which a damaged image of the disc records as the
// whole disc does. The record is that key in hexadecimal alone, so that a
// rescue from an image and one from its files are the same tree; the
// refusal names the earlier source by its report's source line. A list of
// an older allmorn has no record; that line is compared instead.
#pragma once

#include <string>

#include "scanner.h"
#include "source_tree.h"

namespace morn::all {

// The record of the source whose scan is `scan`.
std::string sourceRecord(const SourceTree& source, const ScanResult& scan);

// Whether the rescue in `outputDir` (which need not exist), if any, may be
// replaced by the rescue of the source of `record`, which the report names
// as `shownSource`: it is of the same source, or there is none, or
// `replace` (--replace) is given; `replaced` then names the other source,
// as its report did, for the report's notes (empty when it is none). If
// not, `refusal` says why and what to do.
bool checkEarlierRescue(const std::string& outputDir, const std::string& record,
                        const std::string& shownSource, bool replace, std::string& replaced,
                        std::string& refusal);

}  // namespace morn::all
