// The bit input of one compressed item.
//
// A stored item is 2 bytes nobody interprets, its decoded length as a
// 32-bit little-endian number, then the bit stream, each byte read from
// its most significant bit down. Its stored size comes from the archive,
// not from the item. The reader holds one block of at most 512 bytes of
// the item and refills it from the item's source, never reading past the
// item's stored size. The next block is read only when a bit of it is
// wanted, never ahead: a program that writes into its own archive (as a
// careless output path can make it) sees the same bytes at the same
// moments as ever.
//
// The source is a file read by position, or memory that holds the item's
// bytes as far as the file held them (an item read ahead and decoded on
// another thread). Either way a block that comes back short means the
// archive is damaged: the stream ends there, and `cutShort` says so. The
// reader owns nothing and closes nothing; the archive decides what a short
// read means for the items after it.
#pragma once

#include <cstdint>
#include <vector>

#include "file_io.h"

namespace morn {

constexpr int kBlockSize = 512;
constexpr int kItemHeaderSize = 6;

// Where a stored item's bytes come from: `file` from `position` on, read by
// position, or else (no file) `memory`, whose `available` bytes are as many
// of the item's as its file held.
struct ItemSource {
    FileRegion file;
    uint64_t position = 0;  // of the item's first byte, within `file`
    const uint8_t* memory = nullptr;
    int64_t available = 0;

    static ItemSource inFile(const FileRegion& file, uint64_t position) { return {file, position}; }
    static ItemSource inMemory(const uint8_t* bytes, int64_t available) { return {{}, 0, bytes, available}; }
};

struct BitReader {
    uint8_t block[kBlockSize];
    int blockLength;
    int bytePos;        // next byte of block not yet in bitCache
    uint64_t bitCache;  // bits taken from block but not yet used, next one highest
    int cachedBits;     // how many bits of bitCache are valid
    int64_t remaining;  // bytes of the item not yet read from the source
    ItemSource source;  // `position` and `memory` move on as blocks are read
    bool cutShort;      // a block came back short: the archive is damaged there
};

// Starts the reader on the item at `source`. Returns its decoded length, or
// -1 when the first block cannot be read in full or the item is too short
// to hold its header (neither counts as cut short).
int32_t startItem(BitReader& reader, const ItemSource& source, uint32_t storedSize);

// Reads the item at `position` of `file` into `bytes`, up to its stored
// size or the end of the file, whichever comes first, making the checks
// startItem makes of its first block: its decoded length, or -1. An item of
// more than `limit` bytes is not read at all: `tooLarge` is set and the
// result is 0.
int32_t readItemAhead(const FileRegion& file, uint64_t position, uint32_t storedSize, int64_t limit,
                      std::vector<uint8_t>& bytes, bool* tooLarge);

// The next `count` bits (1..9 are used) as an unsigned number, first bit
// most significant; -1 once the stream is used up or unreadable. A count of
// 0 or less reads nothing and gives 0.
int getBits(BitReader& reader, int count);

// Moves more of the stream into bitCache: the rest of the block, up to
// what the cache holds, or when the block is used up the next block from
// the source. False when the stream has no byte left or the source comes
// back short.
bool fillBitCache(BitReader& reader);

// One bit: the traced decode takes its code bits one at a time.
inline int getBit(BitReader& reader) {
    if (reader.cachedBits == 0 && !fillBitCache(reader)) return -1;
    int bit = static_cast<int>(reader.bitCache >> 63);
    reader.bitCache <<= 1;
    reader.cachedBits -= 1;
    return bit;
}

}  // namespace morn
