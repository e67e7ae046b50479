// Text as bytes and bytes as text, for the tests that build their inputs
// with writers taking bytes (compound files, archives, encoded items) and
// compare what they read back as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morn::test {

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline std::string textOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace morn::test
