#include "boxmorn_main.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "command_line.h"
#include "disc_path.h"
#include "export.h"
#include "io_error.h"
#include "output_tree.h"
#include "progress.h"
#include "standard_options.h"

namespace morn {

namespace {

// A usage error and an input that cannot be exported end as -1, which the
// shell sees as 255; an export that left anything out ends with 2, as
// allmorn's does.
constexpr int kStatusFailure = 255;
constexpr int kStatusSomethingSkipped = 2;
constexpr const char kUsage[] = "Usage: boxmorn <filename> [-o <outdir>] [-s]\n";
constexpr const char kHelp[] =
    "Usage: boxmorn <filename> [-o <outdir>] [-s]\n"
    "Copy a compound file (OLE2 structured storage) into a directory tree named after it.\n"
    "\n"
    "  -o outdir  make the tree under outdir, not the current directory\n"
    "  -s         leave out the first character of every stream's file name\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int runBoxmorn(int argc, char** argv) {
    switch (standardOption(argc, argv)) {
        case StandardOption::Help:
            return printHelp("boxmorn", kHelp);
        case StandardOption::Version:
            return printVersion("boxmorn");
        case StandardOption::None:
            break;
    }
    box::CommandState state;
    if (!box::parseArguments(argc, argv, state)) {
        std::fputs(kUsage, stderr);
        return kStatusFailure;
    }
    // A compound file inside a disc image, "disc.iso:DATA/DOCS/FILE.CFB",
    // read in place: the disc stays open until the export ends.
    DiscPath onDisc;
    DiscInputs discs;
    FileRegion input;
    std::string fileName;
    if (isDiscPath(state.inputPath, onDisc)) {
        std::string problem;
        bool missing = false;
        if (!discs.openFile(onDisc, input, problem, &missing, &fileName)) {
            if (missing) {
                std::printf("%s not found\n", state.inputPath.c_str());
            } else {
                std::fprintf(stderr, "boxmorn: %s\n", problem.c_str());
            }
            return kStatusFailure;
        }
    }
    struct stat status;
    if (!input.isOpen() && stat(state.inputPath.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::printf("%s not found\n", state.inputPath.c_str());
        } else {
            std::fprintf(stderr, "boxmorn: %s\n",
                         IoError{errno, "cannot open", state.inputPath}.message().c_str());
        }
        return kStatusFailure;
    }
    removeTemporariesOnInterrupt();
    const box::ExportRequest request{
        .inputPath = state.inputPath,
        .outputDir = box::outputPrefix(state.outputDir),
        .skipFirstByte = state.skipFirstByte,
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
    return kStatusFailure;
}

}  // namespace morn
