// The item archive's location file, "itemloc.dat", beside its data file
// "item.dat".
//
// "itemloc.dat" is a bare array of 16-byte records, record n at byte
// n * 16: the item's offset in "item.dat" and its stored size, both 32-bit
// big-endian, then 8 bytes nobody reads. A short last record is no item.
// "item.dat" holds the compressed items, each read only where a record
// points; the decoded length inside an item's header is little-endian, so
// the two files disagree on byte order. Item numbers are 32-bit signed.
//
// The location file is read by position through a FileRegion; nothing
// here opens, closes or prints.
#pragma once

#include <cstdint>

#include "file_io.h"

namespace morn {

constexpr int kItemLocationSize = 16;

struct ItemLocation {
    uint32_t itemOffset;  // in "item.dat"
    uint32_t storedSize;
};

// How many whole records a location file of `length` bytes holds.
uint64_t itemLocationCount(uint64_t length);

// Reads the location of item `n`; false when the file does not hold its
// record whole.
bool readItemLocation(const FileRegion& locations, uint64_t n, ItemLocation& location);

}  // namespace morn
