#include "bit_reader.h"

#include <cerrno>
#include <unistd.h>

namespace morn {

int64_t readFully(int fileDescriptor, uint8_t* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fileDescriptor, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int32_t startItem(BitReader& reader, int* fileDescriptor, uint32_t storedSize) {
    reader.fileDescriptor = fileDescriptor;
    int want = storedSize < kBlockSize ? static_cast<int>(storedSize) : kBlockSize;
    if (want < kItemHeaderSize || *fileDescriptor < 0) return -1;
    int64_t got = readFully(*fileDescriptor, reader.block, want);
    if (got < want) return -1;

    reader.remaining = static_cast<int64_t>(storedSize) - got;
    reader.blockLength = static_cast<int>(got);
    if (reader.blockLength > kItemHeaderSize) {
        reader.bytePos = kItemHeaderSize;
        reader.curByte = reader.block[kItemHeaderSize];
        reader.bitPos = 7;
    } else {
        // A bare header: the stream is empty, so the first bit asked for
        // finds the block used up and nothing left to read.
        reader.bytePos = reader.blockLength - 1;
        reader.curByte = 0;
        reader.bitPos = -1;
    }
    uint32_t length = static_cast<uint32_t>(reader.block[2]) | static_cast<uint32_t>(reader.block[3]) << 8 |
                      static_cast<uint32_t>(reader.block[4]) << 16 | static_cast<uint32_t>(reader.block[5]) << 24;
    return static_cast<int32_t>(length);
}

bool refillBlock(BitReader& reader) {
    if (reader.remaining <= 0 || *reader.fileDescriptor < 0) return false;
    int want = reader.remaining < kBlockSize ? static_cast<int>(reader.remaining) : kBlockSize;
    int64_t got = readFully(*reader.fileDescriptor, reader.block, want);
    if (got < want) {
        ::close(*reader.fileDescriptor);
        *reader.fileDescriptor = -1;
        return false;
    }
    reader.remaining -= got;
    reader.blockLength = want;
    reader.bytePos = 0;
    reader.curByte = reader.block[0];
    reader.bitPos = 7;
    return true;
}

int getBits(BitReader& reader, int count) {
    int result = 0;
    while (count > 0) {
        if (reader.bitPos < 0 && !nextStreamByte(reader)) return -1;
        // Take as many of the wanted bits as the current byte still holds.
        int available = reader.bitPos + 1;
        int taken = available < count ? available : count;
        int bits = (reader.curByte >> (available - taken)) & ((1 << taken) - 1);
        result = (result << taken) | bits;
        reader.bitPos -= taken;
        count -= taken;
    }
    return result;
}

}  // namespace morn
