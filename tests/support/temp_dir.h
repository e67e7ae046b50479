// Scratch space and whole-file reads and writes for the tests and the fuzz
// targets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morn::test {

// Where scratch space goes: $TMPDIR when that is set, else memory-backed
// /dev/shm when the machine has it (fuzzing creates thousands of files),
// else /tmp.
std::string temporaryRoot();

// A fresh empty directory under temporaryRoot(), removed with everything in
// it when the object goes. A directory that cannot be made throws.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole files; a file that cannot be written throws.
void writeBytes(const std::string& path, const std::string& bytes);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readBytes(const std::string& path);
bool fileExists(const std::string& path);
// The paths of everything below `top` whose name begins with `prefix`: the
// temporary files a program left, say.
std::vector<std::string> pathsBelowStartingWith(const std::string& top, const std::string& prefix);
// The temporary files that `program` ("boxmorn", "allmorn") left below
// `top`: it stages its files under hidden names that begin with "." and its
// own name and "-".
std::vector<std::string> temporariesBelow(const std::string& top, const std::string& program);
// Everything below `top` by its path from there: a directory as "name/"
// with no bytes, a file with its bytes. What a run wrote, to compare whole.
std::map<std::string, std::string> readTree(const std::string& top);

}  // namespace morn::test
