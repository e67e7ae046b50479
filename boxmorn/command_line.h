// Command line of boxmorn: "boxmorn <filename> [-o <outdir>] [-s]".
//
// Only "-" starts an option, and only its second character counts: "-output"
// is "-o", "-strip" is "-s", anything else starting with "-" is ignored. The
// value after "-o" is taken whole, even when it looks like an option. The
// first argument that is no option names the input; later ones are counted
// and otherwise ignored. "--help" and "--version" count only as the one and
// only argument.
#pragma once

#include <string>

#include "standard_options.h"

namespace morn::box {

struct BoxmornCommand {
    CommandAction action = CommandAction::Run;
    std::string inputPath;
    std::string outputDir = "./";  // as given; see outputPrefix
    bool skipFirstByte = false;
    int fileNameCount = 0;
};

// The command the arguments after the program name give. A usage error is
// no file name, or "-o" with no value after it.
BoxmornCommand parseBoxmornCommand(int argc, const char* const* argv);

// A usage error and an input that cannot be exported end as -1, which the
// shell sees as 255.
constexpr int kStatusFailure = 255;

// boxmorn's usage line and help.
extern const ProgramTexts kBoxmornTexts;

// The output directory as a path prefix: "/" appended unless it already ends
// with one; an empty value stays empty and means the current directory.
std::string outputPrefix(const std::string& outputDir);

}  // namespace morn::box
