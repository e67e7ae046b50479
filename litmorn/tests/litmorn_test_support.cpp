/*
 * Encodes texts into items, writes them out as an archive and runs the program in a given
 * directory, so that tests can compare its output with text they know.
 */
#include "litmorn_test_support.h"

#include <stdexcept>

#include "text_dictionary.h"

namespace morn::test {

Bytes encodeText(const std::string& text) {
    Bytes data = bytesOf(text);
    return encodeData(data.data(), data.size(), kTextWindow).bytes;
}

std::string unrepeatingText(size_t length) {
    std::string text;
    // The fixed seed gives the same text on every run. The unsigned state wraps at 2^32, and
    // letters come from its upper half because the low bits of such a generator repeat quickly.
    uint32_t state = 4321;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245 + 12345;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

void writeArchive(const std::string& dir, const std::vector<Bytes>& items) {
    ItemArchiveWriter archive;
    for (const Bytes& item : items) archive.add(item);
    if (!archive.write(dir)) throw std::runtime_error("cannot write an archive into " + dir);
}

ProgramRun runLitmorn(const std::string& workDir, const std::vector<std::string>& arguments,
                      const std::string& stdoutPath) {
    return runProgram(LITMORN_PATH, arguments, workDir, stdoutPath);
}

}  // namespace morn::test
