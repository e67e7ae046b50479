// Fixed-size numbers stored in a byte order of their own.
//
// The data files mix both orders: the picture index, the item headers and
// compound files are little-endian, the item location records big-endian.
// These read and write them byte by byte, so they work on any host and at
// any alignment.
#pragma once

#include <cstdint>

namespace morn {

constexpr uint16_t readLittleEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t readLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

constexpr uint64_t readLittleEndian64(const uint8_t* bytes) {
    return readLittleEndian32(bytes) | static_cast<uint64_t>(readLittleEndian32(bytes + 4)) << 32;
}

constexpr uint32_t readBigEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

constexpr void writeLittleEndian32(uint8_t* bytes, uint32_t value) {
    for (int index = 0; index < 4; ++index) bytes[index] = static_cast<uint8_t>(value >> (8 * index));
}

constexpr void writeBigEndian32(uint8_t* bytes, uint32_t value) {
    for (int index = 0; index < 4; ++index) bytes[index] = static_cast<uint8_t>(value >> (24 - 8 * index));
}

}  // namespace morn
