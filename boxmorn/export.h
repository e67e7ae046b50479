// boxmorn's export of a compound file given by name: the tree is planned and
// written by the shared exporter (tree_export.h), and boxmorn tells what
// was passed over.
//
// Whatever cannot be read or written is skipped with all it contains, and
// the export goes on with the next element. Each skip is named in one line,
// "boxmorn: skipped PATH: REASON", and the export has no result: the exit
// status never depends on it.
#pragma once

#include <cstdio>
#include <string>

namespace morn::box {

// Exports the compound file at `inputPath` into a directory named after it
// under `outputDir`, which is empty (the current directory) or ends with "/".
// With `skipFirstByte`, each stream's file name loses its first character.
// The lines about skipped elements go to `messages`. A progress line goes to
// `progressTerminal` (see progress.h) unless it is -1.
void exportCompoundFile(const std::string& inputPath, const std::string& outputDir, bool skipFirstByte,
                        std::FILE* messages = stderr, int progressTerminal = -1);

}  // namespace morn::box
