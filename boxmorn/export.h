// boxmorn's export of a compound file given by name: the tree is planned and
// written by the shared exporter (tree_export.h), and boxmorn tells what
// was passed over.
//
// Whatever cannot be read or written is skipped with all it contains, and
// the export goes on with the next element. Each skip is named in one line,
// "boxmorn: skipped PATH: REASON"; a storage skipped that way also says how
// many streams were in it. An input that cannot be read as a compound file
// gets one line that says why, and nothing is created.
#pragma once

#include <cstdio>
#include <string>

#include "file_io.h"

namespace morn::box {

enum class ExportResult {
    Complete,          // every stream has its file
    SomethingSkipped,  // at least one line named what is missing
    InputRefused,      // the input is no readable compound file; nothing was made
};

// Exports the compound file at `inputPath` into a directory named after it
// under `outputDir`, which is empty (the current directory) or ends with "/".
// With `skipFirstByte`, each stream's file name loses its first character.
// The lines about the input and about skipped elements go to `messages`. A
// progress line goes to `progressTerminal` (see progress.h) unless it is -1.
ExportResult exportCompoundFile(const std::string& inputPath, const std::string& outputDir,
                                bool skipFirstByte, std::FILE* messages = stderr, int progressTerminal = -1);
// The same for a compound file read from `input` (a file inside a disc
// image): `inputPath` names it in the lines about it, and the tree is named
// after `fileName`, as it would be after the file's own path.
ExportResult exportCompoundFile(const FileRegion& input, const std::string& inputPath,
                                const std::string& fileName, const std::string& outputDir, bool skipFirstByte,
                                std::FILE* messages = stderr, int progressTerminal = -1);

}  // namespace morn::box
