#include "item_archive.h"

#include <sys/stat.h>

namespace morn {

bool itemOpen(ItemArchive& archive, const char* dataPath, const char* locationPath) {
    return openBothForReading(locationPath, archive.locationFile, dataPath, archive.itemDataFile);
}

uint64_t itemCount(const ItemArchive& archive) {
    return itemLocationCount(wholeFile(archive.locationFile.get()).length);
}

bool itemSeek(ItemArchive& archive, int32_t n, ItemLocation& location) {
    if (n < 0 || !archive.locationFile.isOpen() || !archive.itemDataFile.isOpen()) return false;
    return readItemLocation(fileToItsEnd(archive.locationFile.get()), static_cast<uint64_t>(n), location);
}

int32_t itemSelect(ItemArchive& archive, BitReader& reader, int32_t n) {
    ItemLocation location;
    if (!itemSeek(archive, n, location)) return -1;
    // Too short for a header, cut short in the file, or a decoded length of
    // 2^31 or more: all fail alike.
    int32_t decodedLength = startItem(
        reader, ItemSource::inFile(itemDataRegion(archive), location.itemOffset), location.storedSize);
    return decodedLength < 0 ? -1 : decodedLength;
}

}  // namespace morn
