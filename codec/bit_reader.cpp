#include "bit_reader.h"

#include <sys/stat.h>
#include <unistd.h>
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

int32_t startItem(BitReader& reader, FileDescriptor& file, uint32_t storedSize) {
    reader.file = &file;
    reader.aheadNext = nullptr;
    reader.aheadLeft = 0;
    reader.cutShort = false;
    int want = firstBlockSize(storedSize);
    if (want < kItemHeaderSize || !file.isOpen()) return -1;
    int64_t got = readFully(file.get(), reader.block, want);
    if (got < want) return -1;
    return startOnFirstBlock(reader, storedSize, want);
}

int32_t startItemInMemory(BitReader& reader, const uint8_t* bytes, int64_t available, uint32_t storedSize) {
    reader.file = nullptr;
    reader.cutShort = false;
    int want = firstBlockSize(storedSize);
    if (want < kItemHeaderSize || available < want) return -1;
    std::memcpy(reader.block, bytes, static_cast<size_t>(want));
    reader.aheadNext = bytes + want;
    reader.aheadLeft = available - want;
    return startOnFirstBlock(reader, storedSize, want);
}

int32_t readItemAhead(const FileDescriptor& file, uint32_t storedSize, int64_t limit,
                      std::vector<uint8_t>& bytes, bool* tooLarge) {
    *tooLarge = storedSize > limit;
    if (*tooLarge) return 0;
    int want = firstBlockSize(storedSize);
    if (want < kItemHeaderSize || !file.isOpen()) return -1;
    // A damaged record may claim far more than the file holds: no more
    // room is taken than the file has bytes left.
    int64_t room = storedSize;
    struct stat status;
    off_t position = ::lseek(file.get(), 0, SEEK_CUR);
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && position >= 0) {
        int64_t left = status.st_size > position ? status.st_size - position : 0;
        if (left < room) room = left < want ? want : left;
    }
    bytes.resize(static_cast<size_t>(room));
    int64_t got = readFully(file.get(), bytes.data(), room);
    if (got < want) return -1;
    bytes.resize(static_cast<size_t>(got));
    return static_cast<int32_t>(readLittleEndian32(bytes.data() + 2));
}

namespace {

// The next block from memory: what the file would have given, and the same
// end when it held too little.
bool takeNextBlockAhead(BitReader& reader) {
    if (reader.remaining <= 0 || reader.cutShort) return false;
    int want = reader.remaining < kBlockSize ? static_cast<int>(reader.remaining) : kBlockSize;
    if (reader.aheadLeft < want) {
        reader.cutShort = true;
        return false;
    }
    std::memcpy(reader.block, reader.aheadNext, static_cast<size_t>(want));
    reader.aheadNext += want;
    reader.aheadLeft -= want;
    reader.remaining -= want;
    reader.blockLength = want;
    reader.bytePos = 0;
    return true;
}

bool readNextBlock(BitReader& reader) {
    if (reader.file == nullptr) return takeNextBlockAhead(reader);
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
