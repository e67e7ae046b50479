#include "item_archive.h"

#include <sys/stat.h>

#include "command_line.h"

namespace morn {

namespace {

// Opens the file `path` into `region`: a file of its own, kept open by
// `file`, or, with `disc`, the file `path` names on that disc.
bool openOne(ItemArchive& archive, const DiscPath* disc, const std::string& path, FileDescriptor& file,
             FileRegion& region) {
    if (disc != nullptr) {
        return archive.discs.openFile(onSameDisc(*disc, path), region, archive.problem);
    }
    file = openForReading(path.c_str());
    if (file.isOpen()) region = fileToItsEnd(file.get());
    return file.isOpen();
}

}  // namespace

bool itemOpen(ItemArchive& archive, const char* dataPath, const char* locationPath) {
    if (!openBothForReading(locationPath, archive.locationFile, dataPath, archive.itemDataFile)) return false;
    archive.locations = fileToItsEnd(archive.locationFile.get());
    archive.itemData = fileToItsEnd(archive.itemDataFile.get());
    return true;
}

bool itemOpenIn(ItemArchive& archive, const std::string& dataDir, const std::string& locationDir) {
    const std::string dataPath = archiveFilePath(dataDir, "item.dat");
    const std::string locationPath = archiveFilePath(locationDir, "itemloc.dat");
    DiscPath dataDisc, locationDisc;
    const bool dataOnDisc = isDiscPath(dataDir, dataDisc);
    const bool locationOnDisc = isDiscPath(locationDir, locationDisc);
    if (!dataOnDisc && !locationOnDisc) return itemOpen(archive, dataPath.c_str(), locationPath.c_str());
    // As itemOpen does: the location file first, both or neither.
    if (openOne(archive, locationOnDisc ? &locationDisc : nullptr, locationPath, archive.locationFile,
                archive.locations) &&
        openOne(archive, dataOnDisc ? &dataDisc : nullptr, dataPath, archive.itemDataFile,
                archive.itemData)) {
        return true;
    }
    archive.locations = archive.itemData = FileRegion{};
    archive.locationFile.reset();
    archive.itemDataFile.reset();
    return false;
}

uint64_t itemCount(const ItemArchive& archive) {
    return itemLocationCount(archive.locations.currentLength());
}

bool itemSeek(ItemArchive& archive, int32_t n, ItemLocation& location) {
    if (n < 0 || !archive.locations.isOpen() || !archive.itemData.isOpen()) return false;
    return readItemLocation(archive.locations, static_cast<uint64_t>(n), location);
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
