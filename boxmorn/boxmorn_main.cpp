#include "boxmorn_main.h"

#include <sys/stat.h>
#include <cstdio>

#include "command_line.h"
#include "export.h"

namespace morn {

namespace {

// The original program exits with -1, which the shell sees as 255.
constexpr int kStatusFailure = 255;
constexpr const char kUsage[] = "Usage: boxmorn <filename> [-o <outdir>] [-s]\n";

}  // namespace

int runBoxmorn(int argc, char** argv) {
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
    box::exportCompoundFile(state.inputPath, outputDir, state.skipFirstByte);
    return 0;
}

}  // namespace morn
