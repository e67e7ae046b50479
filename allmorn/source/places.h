// Where SOURCE and OUTDIR lie with respect to each other. A rescue reads
// SOURCE and writes OUTDIR only, so they must not overlap in a way that
// would make it write into SOURCE: OUTDIR may not lie inside SOURCE, and
// SOURCE may not lie inside one of the trees allmorn writes in OUTDIR.
#pragma once

#include <string>

namespace morn::all {

// Whether `outputDir` (which need not exist yet) may be used with the
// source open as `sourceDirectory`; if not, `refusal` says why.
bool checkOutputOutsideSource(int sourceDirectory, const std::string& outputDir, std::string& refusal);

// Whether the source lies outside the trees written below the output
// directory open as `outputDirectory`; if not, `refusal` says why.
bool checkSourceOutsideOutput(int sourceDirectory, int outputDirectory, std::string& refusal);

// Whether the paths `one` and `other` name one existing file.
bool namesSameFile(const std::string& one, const std::string& other);

}  // namespace morn::all
