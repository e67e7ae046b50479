#include "boxmorn_main.h"

#include <sys/stat.h>
#include <cstdio>

#include "command_line.h"
#include "export.h"
#include "progress.h"
#include "standard_options.h"

namespace morn {

namespace {

// The original program exits with -1, which the shell sees as 255.
constexpr int kStatusFailure = 255;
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
    std::string outputDir = box::outputPrefix(state.outputDir);
    struct stat status;
    if (stat(state.inputPath.c_str(), &status) != 0) {
        std::printf("%s not found\n", state.inputPath.c_str());
        return kStatusFailure;
    }
    // The export writes nothing on standard output, so that may share the terminal.
    box::exportCompoundFile(state.inputPath, outputDir, state.skipFirstByte, stderr, progressTerminal(false));
    return 0;
}

}  // namespace morn
