// The shape of every morn program's command line. A program's parser reads
// its own options and says which CommandAction they ask for; its main
// answers every action but Run through answerCommandAction, in the same
// way in every program:
//
// --help and --version count only as the one and only argument, so that
// every other command line keeps its meaning. Both print on standard
// output and end with status 0, or with a message and status 1 when
// standard output cannot be written. A usage error prints the program's
// usage lines on standard error, after a line that says what was wrong for
// a program that says it, and ends with the program's usage status.
#pragma once

#include <optional>
#include <string>

namespace morn {

enum class CommandAction { Run, Help, Version, UsageError };

// Help or Version when "--help" or "--version" is the one and only
// argument; Run otherwise, for the program's own options to settle.
CommandAction standardAction(int argc, const char* const* argv);

// What a program says about its command line.
struct ProgramTexts {
    const char* name;      // begins the program's messages
    const char* usage;     // the usage lines, on standard error after a usage error
    const char* help;      // the usage lines, a line on what the program does and one line per option
    int usageErrorStatus;  // the exit status of a usage error
};

// Prints a usage error: "NAME: PROBLEM" when `problem` is not empty, then
// the usage lines. The exit status.
int printUsageError(const ProgramTexts& program, const std::string& problem = "");

// Prints the help, the version or the usage error that `action` asks for
// (see printUsageError for `problem`), and gives the exit status; nothing
// for Run, which is the program's to do.
std::optional<int> answerCommandAction(CommandAction action, const ProgramTexts& program,
                                       const std::string& problem = "");

}  // namespace morn
