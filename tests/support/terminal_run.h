// Runs one of the built programs with standard error on a pseudo-terminal,
// as from an interactive shell, to see what it draws there.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace morn::test {

struct TerminalRun {
    int status = -1;       // exit status, or -1 when it did not exit normally
    std::string out;       // standard output, when it went into the pipe
    std::string terminal;  // every byte that reached the terminal, raw
};

// Standard output goes into a pipe, or with `stdoutOnTerminal` to the
// terminal as well. Neither is read before `readDelay` has passed: a
// program that writes more than the pipe or the terminal holds is held up
// that long.
TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, std::chrono::milliseconds readDelay,
                          bool stdoutOnTerminal = false);

// Whether `text` ends with a line erased in place: a carriage return, at
// least one space and nothing else, a carriage return.
bool endsWithErasedLine(const std::string& text);

// A pseudo-terminal in raw mode, so that bytes pass as they are written.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // What has arrived at the master side so far, without waiting.
    std::string readAvailable();
};

}  // namespace morn::test
