// Command line of boxmorn: "boxmorn <filename> [-o <outdir>] [-s]".
//
// Only "-" starts an option, and only its second character counts: "-output"
// is "-o", "-strip" is "-s", anything else starting with "-" is ignored. The
// value after "-o" is taken whole, even when it looks like an option. The
// first argument that is no option names the input; later ones are counted
// and otherwise ignored.
#pragma once

#include <string>

namespace morn::box {

struct CommandState {
    std::string inputPath;
    std::string outputDir = "./";
    bool skipFirstByte = false;
    int fileNameCount = 0;
};

// Fills `state` from the arguments after the program name. False for a usage
// error: no file name, or "-o" with no value after it. The output directory
// is returned as given; see outputPrefix.
bool parseArguments(int argc, const char* const* argv, CommandState& state);

// The output directory as a path prefix: "/" appended unless it already ends
// with one; an empty value stays empty and means the current directory.
std::string outputPrefix(const std::string& outputDir);

}  // namespace morn::box
