#include "litmorn_test_support.h"

#include "text_dictionary.h"

namespace morn::test {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes encodeText(const std::string& text) {
    Bytes data = bytesOf(text);
    return encodeData(data.data(), data.size(), kTextWindow).bytes;
}

std::string unrepeatingText(size_t length) {
    std::string text;
    uint32_t state = 4321;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245 + 12345;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

Bytes locationRecord(uint32_t itemOffset, uint32_t storedSize) {
    Bytes record(16, 0);
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<uint8_t>(itemOffset >> (24 - 8 * i));
        record[4 + i] = static_cast<uint8_t>(storedSize >> (24 - 8 * i));
    }
    return record;
}

void writeArchive(const std::string& dir, const std::vector<Bytes>& items) {
    Bytes locations;
    Bytes data;
    for (const Bytes& item : items) {
        Bytes record = locationRecord(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(item.size()));
        locations.insert(locations.end(), record.begin(), record.end());
        data.insert(data.end(), item.begin(), item.end());
    }
    writeBytes(dir + "/itemloc.dat", locations);
    writeBytes(dir + "/item.dat", data);
}

ProgramRun runLitmorn(const std::string& workDir, const std::vector<std::string>& arguments,
                      const std::string& stdoutPath) {
    return runProgram(LITMORN_PATH, arguments, workDir, stdoutPath);
}

}  // namespace morn::test
