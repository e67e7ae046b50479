// Runs one of the built programs the way a user would, in a chosen working
// directory, and captures what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace morn::test {

struct ProgramRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = ".");

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir();
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace morn::test
