// The item archive: the location file "itemloc.dat" and the data file
// "item.dat".
//
// "itemloc.dat" is a bare array of 16-byte records, record n at byte
// n * 16; a record holds the item's offset in "item.dat" and its stored
// size, both 32-bit big-endian, then 8 bytes nobody reads. A short last
// record is not an item. "item.dat" holds the compressed items, each read
// only where a record points; the decoded length inside an item's header
// is little-endian, so the two files disagree on byte order.
//
// The bit reader shares itemDataFile with the archive: a short read in the
// middle of an item closes it, so every later selection fails and an
// all-items run ends after the item that was cut short. Both files close
// when the archive goes. The operations are named as litmorn's failure
// messages print them, for the reason given in pict_archive.h.
#pragma once

#include <cstdint>

#include "bit_reader.h"
#include "file_io.h"

namespace morn {

constexpr int kItemLocationSize = 16;

struct ItemArchive {
    FileDescriptor locationFile;
    FileDescriptor itemDataFile;
};

// Opens both files; 0, or -1 with nothing left open.
int itemOpen(ItemArchive& archive, const char* dataPath, const char* locationPath);

// How many location records the open location file holds.
uint64_t itemCount(const ItemArchive& archive);

// Starts the reader on item n. The item's decoded length (0 or more), or
// -1 when there is no such record, the item lies outside "item.dat", its
// header is incomplete, or its decoded length reads as negative. A failure
// leaves both files as they were, so another item can still be selected.
int32_t itemSelect(ItemArchive& archive, BitReader& reader, int32_t n);

// The first half of a selection, for items read ahead: the item data file
// positioned at item n and its stored size; 0, or -1 as itemSelect fails.
int itemSeek(ItemArchive& archive, int32_t n, uint32_t* storedSize);

}  // namespace morn
