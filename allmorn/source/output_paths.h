// Where each archive of a disc goes in the output: pictures/DIR,
// articles/DIR or storage/DIR/FILE, after where it lies on the disc.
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
#pragma once

#include <string>
#include <vector>

#include "scanner.h"

namespace morn::all {

// The output directory, relative to OUTDIR, of each archive, in order.
std::vector<std::string> settleOutputPaths(const std::vector<FoundArchive>& archives);

}  // namespace morn::all
