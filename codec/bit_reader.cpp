#include "bit_reader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

namespace {

int firstBlockSize(uint32_t storedSize) {
    return storedSize < kBlockSize ? static_cast<int>(storedSize) : kBlockSize;
}

// The reader's state once the first block (`got` bytes) is in `block`.
int32_t startOnFirstBlock(BitReader& reader, uint32_t storedSize, int got) {
    reader.remaining = static_cast<int64_t>(storedSize) - got;
    reader.blockLength = got;
    // A bare header leaves bytePos at the block's end: the first bit asked
    // for finds the block used up and nothing left to read.
    reader.bytePos = kItemHeaderSize;
    reader.bitCache = 0;
    reader.cachedBits = 0;
    return static_cast<int32_t>(readLittleEndian32(reader.block + 2));
}

}  // namespace

namespace {

// Reads `count` bytes of the item from its source into `into`; false when
// fewer were there.
bool readFromSource(ItemSource& source, uint8_t* into, int count) {
    if (source.file.isOpen()) {
        if (source.file.readAt(source.position, into, count) < count) return false;
        source.position += static_cast<uint64_t>(count);
        return true;
    }
    if (source.available < count) return false;
    std::memcpy(into, source.memory, static_cast<size_t>(count));
    source.memory += count;
    source.available -= count;
    return true;
}

bool readNextBlock(BitReader& reader) {
    if (reader.remaining <= 0 || reader.cutShort) return false;
    int want = reader.remaining < kBlockSize ? static_cast<int>(reader.remaining) : kBlockSize;
    if (!readFromSource(reader.source, reader.block, want)) {
        reader.cutShort = true;
        return false;
    }
    reader.remaining -= want;
    reader.blockLength = want;
    reader.bytePos = 0;
    return true;
}

}  // namespace

int32_t startItem(BitReader& reader, const ItemSource& source, uint32_t storedSize) {
    reader.source = source;
    reader.cutShort = false;
    int want = firstBlockSize(storedSize);
    if (want < kItemHeaderSize || !readFromSource(reader.source, reader.block, want)) return -1;
    return startOnFirstBlock(reader, storedSize, want);
}

int32_t readItemAhead(const FileRegion& file, uint64_t position, uint32_t storedSize, int64_t limit,
                      std::vector<uint8_t>& bytes, bool* tooLarge) {
    *tooLarge = storedSize > limit;
    if (*tooLarge) return 0;
    int want = firstBlockSize(storedSize);
    if (want < kItemHeaderSize) return -1;
    // A damaged record may claim far more than the file holds: no more
    // room is taken than the file has bytes left.
    int64_t room = storedSize;
    uint64_t end = file.length;
    struct stat status;
    if (::fstat(file.descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        uint64_t fileEnd = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
        if (fileEnd < file.offset) fileEnd = file.offset;
        if (fileEnd - file.offset < end) end = fileEnd - file.offset;
    }
    int64_t left = end > position ? static_cast<int64_t>(std::min<uint64_t>(end - position, INT64_MAX)) : 0;
    if (left < room) room = left < want ? want : left;
    bytes.resize(static_cast<size_t>(room));
    int64_t got = file.readAt(position, bytes.data(), room);
    if (got < want) return -1;
    bytes.resize(static_cast<size_t>(got));
    return static_cast<int32_t>(readLittleEndian32(bytes.data() + 2));
}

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
