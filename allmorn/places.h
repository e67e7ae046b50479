// Where SOURCE and OUTDIR lie with respect to each other. A rescue reads
// SOURCE and writes OUTDIR only, so they must not overlap in a way that
// would make it write into SOURCE: OUTDIR may not lie inside SOURCE, and
// SOURCE may not lie inside one of the trees allmorn writes in OUTDIR.
#pragma once

#include <string>

namespace morn::all {

// Empty when `outputDir` (which need not exist yet) may be used with the
// source open as `sourceDirectory`; otherwise why not.
std::string checkOutputOutsideSource(int sourceDirectory, const std::string& outputDir);

// Empty when the source does not lie inside one of the trees written below
// the output directory open as `outputDirectory`; otherwise why it does.
std::string checkSourceOutsideOutput(int sourceDirectory, int outputDirectory);

}  // namespace morn::all
