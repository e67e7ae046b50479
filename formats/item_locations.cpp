/*
 * Finds a location record by multiplying its number by the record size, then decodes it.
 */
#include "item_locations.h"

#include "byte_order.h"

namespace morn {

// Division drops a short tail: 40 bytes give 2 records.
uint64_t itemLocationCount(uint64_t length) { return length / kItemLocationSize; }

bool readItemLocation(const FileRegion& locations, uint64_t n, ItemLocation& location) {
    uint8_t record[kItemLocationSize];
    if (locations.readAt(n * kItemLocationSize, record, kItemLocationSize) < kItemLocationSize) return false;
    location.itemOffset = readBigEndian32(record);
    location.storedSize = readBigEndian32(record + 4);
    return true;
}

}  // namespace morn
