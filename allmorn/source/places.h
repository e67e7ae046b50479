// Where SOURCE and OUTDIR lie with respect to each other. A rescue reads
// SOURCE and writes OUTDIR only, so they must not overlap in a way that
// would make it write into SOURCE: OUTDIR may not lie inside SOURCE, and
// SOURCE may not lie inside one of the trees allmorn writes in OUTDIR. The
// ZIM file, too, goes neither into SOURCE nor over what a rescue reads or
// writes.
#pragma once

#include <string>
#include <vector>

namespace morn::all {

// Whether `outputDir` (which need not exist yet) may be used with the
// source open as `sourceDirectory`; if not, `refusal` says why.
bool checkOutputOutsideSource(int sourceDirectory, const std::string& outputDir, std::string& refusal);

// Whether the source lies outside the trees written below the output
// directory open as `outputDirectory`; if not, `refusal` says why.
bool checkSourceOutsideOutput(int sourceDirectory, int outputDirectory, std::string& refusal);

// Where the ZIM file may go: `zimPath` is the ZIM file's path, `outputDir`
// OUTDIR, both of which need not exist yet, `outputNames` the files and
// trees the rescue writes at OUTDIR's top, `sourceDirectory` SOURCE when
// it is a directory (else -1), and `sourceFiles` the files a disc image is
// read from (the image, or a cue sheet and the files it names). The ZIM
// file replaces what is at its path at the very end, so it may not be in a
// directory that is not there and will not be, nor replace one of the
// rescue's inputs or what the rescue writes in OUTDIR; if it would,
// `refusal` says why.
bool checkZimPlace(const std::string& zimPath, const std::string& outputDir,
                   const std::vector<std::string>& outputNames, int sourceDirectory,
                   const std::vector<std::string>& sourceFiles, std::string& refusal);

// The directories along `path` that are not there yet, outermost first:
// what opening OUTDIR makes, and what a refusal after that removes again,
// so that a refused run leaves no OUTDIR behind.
std::vector<std::string> directoriesMissingAlong(const std::string& path);

// Removes the directories of `made` (directoriesMissingAlong) that are
// empty, innermost first; one that holds anything stays.
void removeDirectoriesMade(const std::vector<std::string>& made);

// Whether the paths `one` and `other` name one existing file.
bool namesSameFile(const std::string& one, const std::string& other);

}  // namespace morn::all
