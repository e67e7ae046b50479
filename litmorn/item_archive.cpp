#include "item_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

int itemOpen(ItemArchive& archive, const char* dataPath, const char* locationPath) {
    archive.locationFile = openForReading(locationPath);
    archive.itemDataFile = openForReading(dataPath);
    if (archive.locationFile.isOpen() && archive.itemDataFile.isOpen()) return 0;
    archive.locationFile.reset();
    archive.itemDataFile.reset();
    return -1;
}

uint64_t itemCount(const ItemArchive& archive) {
    struct stat locations;
    if (!archive.locationFile.isOpen() || ::fstat(archive.locationFile.get(), &locations) != 0) return 0;
    return static_cast<uint64_t>(locations.st_size) / kItemLocationSize;
}

int itemSeek(ItemArchive& archive, int32_t n, uint32_t* storedSize) {
    if (n < 0 || !archive.locationFile.isOpen() || !archive.itemDataFile.isOpen()) return -1;
    off_t recordPos = static_cast<off_t>(n) * kItemLocationSize;
    if (::lseek(archive.locationFile.get(), recordPos, SEEK_SET) != recordPos) return -1;
    uint8_t record[kItemLocationSize];
    if (readFully(archive.locationFile.get(), record, kItemLocationSize) < kItemLocationSize) return -1;
    uint32_t itemOffset = readBigEndian32(record);
    *storedSize = readBigEndian32(record + 4);

    off_t itemPos = static_cast<off_t>(itemOffset);
    if (::lseek(archive.itemDataFile.get(), itemPos, SEEK_SET) != itemPos) return -1;
    return 0;
}

int32_t itemSelect(ItemArchive& archive, BitReader& reader, int32_t n) {
    uint32_t storedSize = 0;
    if (itemSeek(archive, n, &storedSize) < 0) return -1;
    // Too short for a header, cut short in the file, or a decoded length of
    // 2^31 or more: all fail alike.
    int32_t decodedLength = startItem(reader, archive.itemDataFile, storedSize);
    return decodedLength < 0 ? -1 : decodedLength;
}

}  // namespace morn
