// The number of threads a run decodes on: the "-j N" option of every
// program, and what 0, the default, stands for.
//
// N is decimal digits only; values past kMostThreads are held there, so a
// script that asks for more than the machine has still runs. Anything else
// (no number, a sign, a space, a letter) is a usage error, which each
// program reports in its own usual way.
#pragma once

#include <string>

namespace morn {

constexpr int kMostThreads = 1024;

// Reads the number of a "-j" option into `threads`. False for anything but
// digits, and for no text (null), with `problem` saying what was wrong:
// "-j needs a number" or "not a number of threads: TEXT".
bool parseThreadCount(const char* text, int& threads, std::string& problem);

// Reads a "-j" option at argv[index] whose letter j is followed by `rest`:
// the number is `rest` when that is not empty ("-j4"), else the next
// argument ("-j 4"), and then `index` moves on to it. False as
// parseThreadCount, also when there is no next argument.
bool takeThreadCount(const char* rest, int argc, const char* const* argv, int& index, int& threads,
                     std::string& problem);

// How many threads "-j `requested`" means: 0 is one per core this process
// may run on.
int threadsFor(int requested);

}  // namespace morn
