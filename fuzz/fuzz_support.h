// Helpers shared by the fuzz targets: inputs handed to the modules as files,
// and checks that a run left no
// descriptor open. A broken expectation aborts, which both libFuzzer and the
// replay program report as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lz_decoder.h"

namespace fuzz {

[[noreturn]] void fail(const char* what);
inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// An anonymous in-memory file holding `bytes`, positioned at its start.
int memoryFile(const uint8_t* bytes, size_t size);
// A path that opens the descriptor anew, for APIs that take paths.
std::string descriptorPath(int descriptor);
void closeOrFail(int descriptor);
bool isOpen(int descriptor);

// The trace of one decode, taken from a byte of the input. Dumping the
// whole tree after every symbol costs hundreds of lines per symbol, so it
// is only asked for on short items.
morn::DecodeTrace traceOptions(uint8_t selector, size_t itemSize);

// Reads the lengths of the parts an input is split into: a 16-bit
// little-endian length, clamped to what is left.
size_t takeLength(const uint8_t*& data, size_t& size);

// Names in `dir`, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& dir);
void writeFileOrFail(const std::string& path, const uint8_t* bytes, size_t size);

}  // namespace fuzz

namespace fuzz {

// The decoded length in a stored item's header (bytes 2..5, little-endian).
int32_t headerLength(const uint8_t* item);

// Checks hufDecode's result against the bytes it produced: a finished item
// gives its length and at most 59 more (a final match is copied whole), a
// failed one fewer than its length; a length of 0 or less gives nothing.
// Whatever the length claims, the output is bounded by the stream: a
// literal takes at least 1 bit, a match of at most 60 bytes at least 10.
void checkProduced(int result, int32_t decodedLength, int64_t produced, int64_t storedSize);

}  // namespace fuzz
