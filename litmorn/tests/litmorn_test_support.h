// Fixtures for litmorn's tests: scratch directories, item archives built
// with the test encoder, and runs of the litmorn program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_encoder.h"

namespace morn::test {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text);

// The window as litmorn primes it for every article.

// Pseudo-random lowercase letters: text with next to no repeats, whose
// item stays about as long as the text.
std::string unrepeatingText(size_t length);

// The stored item that decodes to `text`.
Bytes encodeText(const std::string& text);

// A directory removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);

// One 16-byte location record: offset and stored size big-endian, then 8
// bytes of padding.
Bytes locationRecord(uint32_t itemOffset, uint32_t storedSize);

// Writes "itemloc.dat" and "item.dat" into `dir`, the items back to back
// in order.
void writeArchive(const std::string& dir, const std::vector<Bytes>& items);

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs build/litmorn in `workDir`; standard output goes to `stdoutPath`
// when one is given (and is then not captured).
ProgramRun runLitmornProgram(const std::string& workDir, const std::vector<std::string>& arguments,
                             const std::string& stdoutPath = "");

}  // namespace morn::test
