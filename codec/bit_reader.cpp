#include "bit_reader.h"

#include <bit>
#include <cstring>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

int32_t startItem(BitReader& reader, FileDescriptor& file, uint32_t storedSize) {
    reader.file = &file;
    int want = storedSize < kBlockSize ? static_cast<int>(storedSize) : kBlockSize;
    if (want < kItemHeaderSize || !file.isOpen()) return -1;
    int64_t got = readFully(file.get(), reader.block, want);
    if (got < want) return -1;

    reader.remaining = static_cast<int64_t>(storedSize) - got;
    reader.blockLength = static_cast<int>(got);
    // A bare header leaves bytePos at the block's end: the first bit asked
    // for finds the block used up and nothing left to read.
    reader.bytePos = kItemHeaderSize;
    reader.bitCache = 0;
    reader.cachedBits = 0;
    return static_cast<int32_t>(readLittleEndian32(reader.block + 2));
}

namespace {

bool readNextBlock(BitReader& reader) {
    if (reader.remaining <= 0 || !reader.file->isOpen()) return false;
    int want = reader.remaining < kBlockSize ? static_cast<int>(reader.remaining) : kBlockSize;
    int64_t got = readFully(reader.file->get(), reader.block, want);
    if (got < want) {
        reader.file->reset();
        return false;
    }
    reader.remaining -= got;
    reader.blockLength = want;
    reader.bytePos = 0;
    return true;
}

}  // namespace

bool fillBitCache(BitReader& reader) {
    if (reader.bytePos >= reader.blockLength) {
        // Only an empty cache goes to the file, so a block is read exactly
        // when its first bit is wanted.
        if (reader.cachedBits > 0) return true;
        if (!readNextBlock(reader)) return false;
    }
    if (reader.cachedBits <= 56 && reader.bytePos + 8 <= reader.blockLength) {
        // As many whole bytes as fit, from one big-endian load.
        uint64_t next;
        std::memcpy(&next, reader.block + reader.bytePos, sizeof next);
        if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
        int bytes = (64 - reader.cachedBits) / 8;
        int bits = bytes * 8;
        reader.bitCache |= (next >> (64 - bits) << (64 - bits)) >> reader.cachedBits;
        reader.cachedBits += bits;
        reader.bytePos += bytes;
        return true;
    }
    while (reader.cachedBits <= 56 && reader.bytePos < reader.blockLength) {
        reader.bitCache |= static_cast<uint64_t>(reader.block[reader.bytePos++]) << (56 - reader.cachedBits);
        reader.cachedBits += 8;
    }
    return true;
}

int getBits(BitReader& reader, int count) {
    if (count <= 0) return 0;
    if (reader.cachedBits < count) fillBitCache(reader);
    if (reader.cachedBits >= count) {
        int result = static_cast<int>(reader.bitCache >> (64 - count));
        reader.bitCache <<= count;
        reader.cachedBits -= count;
        return result;
    }
    // The bits straddle a block boundary (or the end of the stream).
    int result = 0;
    for (int taken = 0; taken < count; ++taken) {
        int bit = getBit(reader);
        if (bit < 0) return -1;
        result = result * 2 + bit;
    }
    return result;
}

}  // namespace morn
