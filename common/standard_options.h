// --help and --version, answered alike by every program of morn: each only
// as the one and only argument, so that every other command line keeps its
// meaning. Both print on standard output and end with status 0, or with a
// message and status 1 when standard output cannot be written.
#pragma once

namespace morn {

enum class StandardOption { None, Help, Version };

StandardOption standardOption(int argc, const char* const* argv);

// Prints `help` as it stands: the usage lines, a line on what the program
// does and one line per option. The exit status.
int printHelp(const char* programName, const char* help);

// Prints "NAME (morn) VERSION", then the copyright and licence. The exit
// status.
int printVersion(const char* programName);

}  // namespace morn
