// Runs one of the built programs the way a user would, in a chosen working
// directory with standard input from /dev/null, and captures what it
// printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace morn::test {

struct ProgramRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// With `stdoutPath`, standard output goes to that file instead and `out`
// stays empty: for output too large to hold, or meant for a file.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = ".", const std::string& stdoutPath = "");

// The same as the user nobody when the tests run as root, so that file
// permissions apply to the program; as the caller otherwise. The working
// directory and the program must be open to every user.
ProgramRun runProgramWithoutPrivileges(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory);

// The same with standard output a pipe whose reading end is already
// closed; `out` stays empty.
ProgramRun runProgramIntoClosedPipe(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory = ".");

// The argument vector for execv: the program, its arguments, a null end.
// Built before a fork, so that the child only calls what is safe there; it
// points into the strings, which must outlive it.
std::vector<char*> execArguments(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace morn::test
