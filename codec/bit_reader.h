// The bit input of one compressed item.
//
// A stored item is 2 bytes nobody interprets, its decoded length as a
// 32-bit little-endian number, then the bit stream, each byte read from
// its most significant bit down. Its stored size comes from the archive,
// not from the item. The reader holds one block of at most 512 bytes of
// the item and refills it from the archive's open data file, never reading
// past the item's stored size. A refill that comes back short means the
// data file is damaged: the reader closes the archive's file, so that the
// archive's next selection fails too.
// The next block is read only when a bit of it is wanted, never ahead.
#pragma once

#include <cstdint>

#include "file_io.h"

namespace morn {

constexpr int kBlockSize = 512;
constexpr int kItemHeaderSize = 6;

struct BitReader {
    uint8_t block[kBlockSize];
    int blockLength;
    int bytePos;           // next byte of block not yet in bitCache
    uint64_t bitCache;     // bits taken from block but not yet used, next one highest
    int cachedBits;        // how many bits of bitCache are valid
    int64_t remaining;     // bytes of the item not yet read from the file
    FileDescriptor* file;  // the archive's data file, shared with it
};

// Starts the reader on the item at the file's current position.
// Returns its decoded length, or -1 when the first block cannot be read in
// full or the item is too short to hold its header.
int32_t startItem(BitReader& reader, FileDescriptor& file, uint32_t storedSize);

// The next `count` bits (1..9 are used) as an unsigned number, first bit
// most significant; -1 once the stream is used up or unreadable. A count of
// 0 or less reads nothing and gives 0.
int getBits(BitReader& reader, int count);

// Moves more of the stream into bitCache: the rest of the block, up to
// what the cache holds, or when the block is used up the next block from
// the file. False when the stream has no byte left or the file comes back
// short.
bool fillBitCache(BitReader& reader);

// One bit: the decoder's tree walk takes its code bits one at a time.
inline int getBit(BitReader& reader) {
    if (reader.cachedBits == 0 && !fillBitCache(reader)) return -1;
    int bit = static_cast<int>(reader.bitCache >> 63);
    reader.bitCache <<= 1;
    reader.cachedBits -= 1;
    return bit;
}

}  // namespace morn
