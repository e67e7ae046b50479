#include "command_line.h"

namespace morn::box {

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

}  // namespace morn::box
