// Where each archive of a disc goes in the output: pictures/DIR,
// articles/DIR or storage/DIR/FILE, after where it lies on the disc; and
// where the disc's other files that are copied go: other/DIR/FILE.
//
// A disc, or a copy of one, may hold directories whose names differ only in
// case ("DATA" and "data"). Written to a file system that ignores case (a
// USB stick's exFAT or FAT, NTFS, a Windows share), their outputs would
// become one directory and the later archive's files would replace the
// earlier one's without a word. So within each output directory a name
// that differs only in case from one given before gets "~2", "~3" and so
// on, the first that no other name there takes; the same spelling always
// gets the same name. The disc alone decides, so every rescue of one disc
// names alike.
//
// A name allmorn writes itself is taken in the same way, before any
// directory of the disc: at the top of OUTDIR (the report, the list of
// files, the index, the style sheet), and inside an archive's output
// directory the names its export writes there (ArchiveRule::writesName).
// A picture archive in P/thumbnails goes to pictures/P/thumbnails~2, beside
// the thumbnails of the archive in P, and an item archive in I/1.txt to
// articles/I/1.txt~2. A compound file's tree takes any name, so nothing
// else goes inside it: a directory of a damaged disc spelt as a compound
// file beside it gets a name of its own.
#pragma once

#include <string>
#include <vector>

#include "scanner.h"

namespace morn::all {

// The directory at the top of OUTDIR that the disc's other files are
// copied into (archives/other_files.h).
constexpr const char* kOtherFilesTop = "other";

// The output directory, relative to OUTDIR, of each archive, in order;
// `topNames` are the names allmorn writes at the top of OUTDIR.
std::vector<std::string> settleOutputPaths(const std::vector<FoundArchive>& archives,
                                           const std::vector<std::string>& topNames);

// The output path, relative to OUTDIR, of each of `files` (other/DIR/FILE),
// in order, settled as the archives' are: a name that differs only in case
// from one given before in its directory gets "~2", and a file's name is
// kept apart from a directory's of the same spelling.
std::vector<std::string> settleOtherFilePaths(const std::vector<OtherFile>& files);

}  // namespace morn::all
