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

// One export: what is read, where its tree goes, and where it tells what
// happened.
struct ExportRequest {
    std::string inputPath;         // the compound file; also names it in the lines about it
    std::string outputDir;         // empty (the current directory) or ending with "/"
    bool skipFirstByte = false;    // each stream's file name loses its first character
    std::FILE* messages = stderr;  // the lines about the input and about skipped elements
    int progressTerminal = -1;     // where the progress line goes (see progress.h); -1: nowhere
};

// Exports the compound file at `request.inputPath` into a directory named
// after it under `request.outputDir`.
ExportResult exportCompoundFile(const ExportRequest& request);
// The same for a compound file read from `input` (a file inside a disc
// image), which `request.inputPath` names in the lines about it; the tree
// is named after `fileName`, as it would be after the file's own path.
ExportResult exportCompoundFile(const FileRegion& input, const std::string& fileName,
                                const ExportRequest& request);

}  // namespace morn::box
