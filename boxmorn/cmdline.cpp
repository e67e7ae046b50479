// Command line of boxmorn.
//
// Only "-" starts an option, and only its second character counts: "-output"
// is "-o", "-strip" is "-s", anything else starting with "-" is ignored. The
// value after "-o" is taken whole, even when it looks like an option. The
// first argument that is no option names the input; later ones are ignored.
#include "cmdline.h"

#include <sys/stat.h>
#include <cstdio>

#include "export.h"

namespace {

constexpr int kStatusFailure = 255;
const char kUsage[] = "Usage: boxmorn <filename> [-o <outdir>] [-s]\n";

}  // namespace

bool parseArguments(int argc, const char* const* argv, CommandState& state) {
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (argument[0] != '-') {
            if (state.fileNameCount++ == 0) state.inputPath = argument;
        } else if (argument[1] == 'o') {
            if (i + 1 == argc) return false;
            state.outputDir = argv[++i];
        } else if (argument[1] == 's') {
            state.skipFirstByte = true;
        }
    }
    return state.fileNameCount > 0;
}

std::string outputPrefix(const std::string& outputDir) {
    if (outputDir.empty() || outputDir.back() == '/') return outputDir;
    return outputDir + "/";
}

int boxmornMain(int argc, const char* const* argv) {
    CommandState state;
    if (!parseArguments(argc, argv, state)) {
        std::fputs(kUsage, stderr);
        return kStatusFailure;
    }
    std::string outputDir = outputPrefix(state.outputDir);
    struct stat status;
    if (stat(state.inputPath.c_str(), &status) != 0) {
        std::printf("%s not found\n", state.inputPath.c_str());
        return kStatusFailure;
    }
    exportCompoundFile(state.inputPath, outputDir, state.skipFirstByte);
    return 0;
}
