// The bit input of one compressed item.
//
// A stored item is 2 bytes nobody interprets, its decoded length as a
// 32-bit little-endian number, then the bit stream, each byte read from
// its most significant bit down. Its stored size comes from the archive,
// not from the item. The reader holds one block of at most 512 bytes of
// the item and refills it from the archive's open data file, never reading
// past the item's stored size. A refill that comes back short means the
// data file is damaged: the reader closes the archive's descriptor and
// marks it closed (-1), so that the archive's next selection fails too.
#pragma once

#include <cstdint>

namespace morn {

constexpr int kBlockSize = 512;
constexpr int kItemHeaderSize = 6;

struct BitReader {
    uint8_t block[kBlockSize];
    int blockLength;
    int bytePos;
    int curByte;
    int bitPos;          // next bit of curByte, 7 = most significant, -1 = used up
    int64_t remaining;   // bytes of the item not yet read from the file
    int* fileDescriptor; // the archive's descriptor, shared with it
};

// Starts the reader on the item at the descriptor's current position.
// Returns its decoded length, or -1 when the first block cannot be read in
// full or the item is too short to hold its header.
int32_t startItem(BitReader& reader, int* fileDescriptor, uint32_t storedSize);

// The next `count` bits (1..9 are used) as an unsigned number, first bit
// most significant; -1 once the stream is used up or unreadable. A count of
// 0 or less reads nothing and gives 0.
int getBits(BitReader& reader, int count);

// Refills the block from the file when it is used up; false when the
// stream has no byte left or the file comes back short.
bool refillBlock(BitReader& reader);

// Moves the reader to the next byte of the stream; false when none is left.
inline bool nextStreamByte(BitReader& reader) {
    if (reader.bytePos < reader.blockLength - 1) {
        reader.curByte = reader.block[++reader.bytePos];
        reader.bitPos = 7;
        return true;
    }
    return refillBlock(reader);
}

// One bit: the decoder's tree walk takes its code bits one at a time.
inline int getBit(BitReader& reader) {
    if (reader.bitPos < 0 && !nextStreamByte(reader)) return -1;
    return (reader.curByte >> reader.bitPos--) & 1;
}

// Reads up to `count` bytes, retrying short reads; the number read.
int64_t readFully(int fileDescriptor, uint8_t* buffer, int64_t count);

}  // namespace morn
