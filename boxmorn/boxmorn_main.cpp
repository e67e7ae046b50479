#include "boxmorn_main.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "command_line.h"
#include "disc_path.h"
#include "export.h"
#include "io_error.h"
#include "output_tree.h"
#include "progress.h"

namespace morn {

namespace {

// An export that left anything out ends with 2, as allmorn's does.
constexpr int kStatusSomethingSkipped = 2;

}  // namespace

int runBoxmorn(int argc, char** argv) {
    const box::BoxmornCommand command = box::parseBoxmornCommand(argc, argv);
    if (std::optional<int> status = answerCommandAction(command.action, box::kBoxmornTexts)) return *status;
    // A compound file inside a disc image, "disc.iso:DATA/DOCS/FILE.CFB",
    // read in place: the disc stays open until the export ends.
    DiscPath onDisc;
    DiscInputs discs;
    FileRegion input;
    std::string fileName;
    if (isDiscPath(command.inputPath, onDisc)) {
        std::string problem;
        bool missing = false;
        if (!discs.openFile(onDisc, input, problem, &missing, &fileName)) {
            if (missing) {
                std::printf("%s not found\n", command.inputPath.c_str());
            } else {
                std::fprintf(stderr, "boxmorn: %s\n", problem.c_str());
            }
            return box::kStatusFailure;
        }
    }
    struct stat status;
    if (!input.isOpen() && stat(command.inputPath.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::printf("%s not found\n", command.inputPath.c_str());
        } else {
            std::fprintf(stderr, "boxmorn: %s\n",
                         IoError{errno, "cannot open", command.inputPath}.message().c_str());
        }
        return box::kStatusFailure;
    }
    removeTemporariesOnInterrupt();
    const box::ExportRequest request{
        .inputPath = command.inputPath,
        .outputDir = box::outputPrefix(command.outputDir),
        .skipFirstByte = command.skipFirstByte,
        .messages = stderr,
        // The export writes nothing on standard output, so that may share the terminal.
        .progressTerminal = progressTerminal(false),
    };
    const box::ExportResult result =
        input.isOpen() ? box::exportCompoundFile(input, fileName, request) : box::exportCompoundFile(request);
    switch (result) {
        case box::ExportResult::Complete:
            return 0;
        case box::ExportResult::SomethingSkipped:
            return kStatusSomethingSkipped;
        case box::ExportResult::InputRefused:
            break;
    }
    return box::kStatusFailure;
}

}  // namespace morn
