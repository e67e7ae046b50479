// litmorn's item archive: the location file "itemloc.dat" and the data file
// "item.dat", as the item locations format reads them (item_locations.h).
//
// Either directory may be one inside a disc image, named "IMAGE:PATH"
// (disc_path.h): its file is then read in place from the image.
//
// A short read in the middle of an item means the data file is damaged:
// the archive then counts as closed (itemCutShort), so every later
// selection fails and an all-items run ends after the item that was cut
// short. Both files close when the archive goes. The operations are named
// as litmorn's failure messages print them ("litmorn: itemSelect()
// failed"), which users and their scripts know.
#pragma once

#include <cstdint>
#include <string>

#include "bit_reader.h"
#include "disc_path.h"
#include "file_io.h"
#include "item_locations.h"

namespace morn {

struct ItemArchive {
    // The files as they are read: the whole of the files open below, or
    // files of a disc image read in place.
    FileRegion locations;
    FileRegion itemData;
    FileDescriptor locationFile;
    FileDescriptor itemDataFile;
    DiscInputs discs;  // the discs open, when a file lies on one
    // Why a disc or a file on it could not be opened; when empty, the
    // failure is told as "itemOpen() failed".
    std::string problem;
};

// Opens both files; false with nothing left open.
bool itemOpen(ItemArchive& archive, const char* dataPath, const char* locationPath);
// The same for the files "item.dat" in `dataDir` and "itemloc.dat" in
// `locationDir`, either of them a directory or a place on a disc.
bool itemOpenIn(ItemArchive& archive, const std::string& dataDir, const std::string& locationDir);

// How many location records the open location file holds.
uint64_t itemCount(const ItemArchive& archive);

// Starts the reader on item n. The item's decoded length (0 or more), or
// -1 when there is no such record, the item lies outside "item.dat", its
// header is incomplete, or its decoded length reads as negative. A failure
// leaves both files as they were, so another item can still be selected.
int32_t itemSelect(ItemArchive& archive, BitReader& reader, int32_t n);

// The first half of a selection, for items read ahead: the location of
// item n; false as itemSelect fails.
bool itemSeek(ItemArchive& archive, int32_t n, ItemLocation& location);

// The data file as the items are read from it.
inline FileRegion itemDataRegion(const ItemArchive& archive) { return archive.itemData; }
// An item was cut short: the data file counts as closed.
inline void itemCutShort(ItemArchive& archive) {
    archive.itemData = FileRegion{};
    archive.itemDataFile.reset();
}

}  // namespace morn
