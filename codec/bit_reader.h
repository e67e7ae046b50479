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
//
// An item can also be read ahead into memory, as far as the file held it,
// and decoded from there on another thread: its blocks are then taken from
// memory at the same moments, and a block the file could not fill ends the
// stream the same way, noted in `cutShort` instead of closing anything.
#pragma once

#include <cstdint>
#include <vector>

#include "file_io.h"

namespace morn {

constexpr int kBlockSize = 512;
constexpr int kItemHeaderSize = 6;

struct BitReader {
    uint8_t block[kBlockSize];
    int blockLength;
    int bytePos;               // next byte of block not yet in bitCache
    uint64_t bitCache;         // bits taken from block but not yet used, next one highest
    int cachedBits;            // how many bits of bitCache are valid
    int64_t remaining;         // bytes of the item not yet read from the file
    FileDescriptor* file;      // the archive's data file, shared with it; null for an item in memory
    const uint8_t* aheadNext;  // in memory: the item's bytes after those already taken
    int64_t aheadLeft;         // in memory: how many of them the file held
    bool cutShort;             // in memory: a block came back short, as a short read would
};

// Starts the reader on the item at the file's current position.
// Returns its decoded length, or -1 when the first block cannot be read in
// full or the item is too short to hold its header.
int32_t startItem(BitReader& reader, FileDescriptor& file, uint32_t storedSize);

// Starts the reader on an item read ahead into memory: `available` of its
// `storedSize` bytes, fewer when the file ended inside it. The same result
// as startItem on the file would give.
int32_t startItemInMemory(BitReader& reader, const uint8_t* bytes, int64_t available, uint32_t storedSize);

// Reads the item at the file's current position into `bytes`, up to its
// stored size or the end of the file, whichever comes first, making the
// checks startItem makes of its first block: its decoded length, or -1.
// An item of more than `limit` bytes is not read at all: `tooLarge` is set
// and the result is 0.
int32_t readItemAhead(const FileDescriptor& file, uint32_t storedSize, int64_t limit,
                      std::vector<uint8_t>& bytes, bool* tooLarge);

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
