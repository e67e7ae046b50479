// Compound file reader: header, DIFAT, FAT, mini FAT, directory and streams.
// See compound_file.h for the layout of the format.
#include "compound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderBytes = 512;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint64_t kMiniStreamCutoff = 4096;
constexpr size_t kEntryBytes = 128;

enum : uint8_t { kLinkLeft = 1, kLinkRight = 2, kLinkChild = 4 };

uint32_t sectorSize(const CompoundFile& file) { return 1u << file.sectorShift; }

uint64_t sectorOffset(const CompoundFile& file, uint32_t sector) {
    return (static_cast<uint64_t>(sector) + 1) << file.sectorShift;
}

bool readAt(const CompoundFile& file, uint64_t offset, uint8_t* buffer, size_t count) {
    const int64_t wanted = static_cast<int64_t>(count);
    return file.region.readAt(offset, buffer, wanted) == wanted;
}

bool readSector(const CompoundFile& file, uint32_t sector, uint8_t* buffer) {
    return sector < file.sectorCount && readAt(file, sectorOffset(file, sector), buffer, sectorSize(file));
}

uint32_t nextStamp(CompoundFile& file) {
    if (++file.walkStamp == 0) {  // wrapped: old stamps would look fresh
        std::fill(file.sectorStamps.begin(), file.sectorStamps.end(), 0);
        std::fill(file.miniSectorStamps.begin(), file.miniSectorStamps.end(), 0);
        file.walkStamp = 1;
    }
    return file.walkStamp;
}

// Follows a FAT chain for at most `maxCount` sectors, stopping early at its
// end, at a link out of the FAT, or where it would come back on itself.
std::vector<uint32_t> readChain(CompoundFile& file, uint32_t start, uint64_t maxCount) {
    std::vector<uint32_t> chain;
    uint32_t stamp = nextStamp(file);
    uint32_t sector = start;
    while (chain.size() < maxCount && sector < file.fat.size() && file.sectorStamps[sector] != stamp) {
        file.sectorStamps[sector] = stamp;
        chain.push_back(sector);
        sector = file.fat[sector];
    }
    return chain;
}

bool parseHeader(CompoundFile& file, const uint8_t* header) {
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0) return false;
    if (readLittleEndian16(header + 28) != 0xFFFE) return false;  // byte order mark
    uint16_t majorVersion = readLittleEndian16(header + 26);
    uint16_t sectorShift = readLittleEndian16(header + 30);
    if (!((majorVersion == 3 && sectorShift == 9) || (majorVersion == 4 && sectorShift == 12))) return false;
    if (readLittleEndian16(header + 32) != 6) return false;  // mini sectors are 64 bytes
    file.sectorShift = sectorShift;
    file.fullSizes = majorVersion == 4;
    uint64_t size = sectorSize(file);
    if (file.fileSize <= size) return false;
    uint64_t count = (file.fileSize - size + size - 1) / size;
    file.sectorCount = static_cast<uint32_t>(std::min<uint64_t>(count, kMaxRegularSector));
    return true;
}

// Reads the FAT sectors that the DIFAT names. The FAT covers only sectors that
// exist; entries whose FAT sector cannot be found or read stay free, so that a
// chain running through them ends there.
void loadFat(CompoundFile& file, const uint8_t* header) {
    const uint32_t linksPerSector = sectorSize(file) / 4;
    uint64_t fatSectors =
        std::min<uint64_t>(readLittleEndian32(header + 44),
                           (static_cast<uint64_t>(file.sectorCount) + linksPerSector - 1) / linksPerSector);
    file.fat.assign(std::min<uint64_t>(file.sectorCount, fatSectors * linksPerSector), kFreeSector);
    file.sectorStamps.assign(file.fat.size(), 0);

    std::vector<uint8_t> difat(sectorSize(file));
    std::vector<uint8_t> buffer(sectorSize(file));
    const uint32_t difatLinks = linksPerSector - 1;  // the last link chains the DIFAT sectors
    uint32_t difatSector = readLittleEndian32(header + 68);
    uint32_t stamp = nextStamp(file);
    for (uint64_t index = 0; index < fatSectors; index++) {
        uint32_t fatSector;
        if (index < kHeaderDifatEntries) {
            fatSector = readLittleEndian32(header + 76 + 4 * index);
        } else {
            uint64_t slot = (index - kHeaderDifatEntries) % difatLinks;
            if (slot == 0) {
                if (difatSector >= file.sectorStamps.size() || file.sectorStamps[difatSector] == stamp)
                    return;
                file.sectorStamps[difatSector] = stamp;
                if (!readSector(file, difatSector, difat.data())) return;
                difatSector = readLittleEndian32(difat.data() + 4 * difatLinks);
            }
            fatSector = readLittleEndian32(difat.data() + 4 * slot);
        }
        if (!readSector(file, fatSector, buffer.data())) continue;
        uint64_t first = index * linksPerSector;
        uint64_t count = std::min<uint64_t>(linksPerSector, file.fat.size() - first);
        for (uint64_t i = 0; i < count; i++) file.fat[first + i] = readLittleEndian32(buffer.data() + 4 * i);
    }
}

// Reads the sectors of a chain one after another; stops at the first sector
// that cannot be read and keeps what came before it.
std::vector<uint8_t> readChainBytes(CompoundFile& file, uint32_t start) {
    std::vector<uint32_t> chain = readChain(file, start, file.sectorCount);
    std::vector<uint8_t> bytes(chain.size() << file.sectorShift);
    size_t filled = 0;
    for (uint32_t sector : chain) {
        if (!readSector(file, sector, bytes.data() + filled)) break;
        filled += sectorSize(file);
    }
    bytes.resize(filled);
    return bytes;
}

void loadMiniFat(CompoundFile& file, const uint8_t* header) {
    std::vector<uint8_t> bytes = readChainBytes(file, readLittleEndian32(header + 60));
    file.miniFat.resize(bytes.size() / 4);
    for (size_t i = 0; i < file.miniFat.size(); i++)
        file.miniFat[i] = readLittleEndian32(bytes.data() + 4 * i);
    file.miniSectorStamps.assign(file.miniFat.size(), 0);
}

CfbEntry parseEntry(const uint8_t* raw) {
    CfbEntry entry;
    size_t units = std::min<size_t>(readLittleEndian16(raw + 64) / 2, 32);
    for (size_t i = 0; i < units; i++) {
        char16_t unit = static_cast<char16_t>(readLittleEndian16(raw + 2 * i));
        if (unit == 0) break;
        entry.name.push_back(unit);
    }
    entry.type = raw[66];
    entry.brokenLinks = 0;
    entry.left = readLittleEndian32(raw + 68);
    entry.right = readLittleEndian32(raw + 72);
    entry.child = readLittleEndian32(raw + 76);
    entry.startSector = readLittleEndian32(raw + 116);
    entry.size = readLittleEndian64(raw + 120);
    return entry;
}

// Version 3 files may carry garbage in the high half of a size; it is ignored.
uint64_t entrySize(const CompoundFile& file, const CfbEntry& entry) {
    return file.fullSizes ? entry.size : static_cast<uint32_t>(entry.size);
}

bool hasChildTree(const CfbEntry& entry) { return entry.type == kTypeStorage || entry.type == kTypeRoot; }

// Walks the whole tree from the root once. Every entry may hang in one place
// only: a link to an entry already reached, or to no entry at all, is marked
// broken. What remains is a true tree, so enumeration and recursion over it
// always end.
void markBrokenLinks(std::vector<CfbEntry>& entries) {
    std::vector<bool> reached(entries.size());
    std::vector<uint32_t> toVisit{0};
    reached[0] = true;
    auto follow = [&](CfbEntry& from, uint32_t target, uint8_t link) {
        if (target == kNoEntry) return;
        if (target >= entries.size() || reached[target]) {
            from.brokenLinks |= link;
            return;
        }
        reached[target] = true;
        toVisit.push_back(target);
    };
    while (!toVisit.empty()) {
        uint32_t id = toVisit.back();
        toVisit.pop_back();
        CfbEntry& entry = entries[id];
        if (id != 0) {  // the root has no siblings
            follow(entry, entry.left, kLinkLeft);
            follow(entry, entry.right, kLinkRight);
        }
        if (hasChildTree(entry)) follow(entry, entry.child, kLinkChild);
    }
}

bool loadDirectory(CompoundFile& file, const uint8_t* header) {
    std::vector<uint8_t> bytes = readChainBytes(file, readLittleEndian32(header + 48));
    size_t count = bytes.size() / kEntryBytes;
    if (count == 0) return false;
    file.entries.reserve(count);
    for (size_t i = 0; i < count; i++) file.entries.push_back(parseEntry(bytes.data() + i * kEntryBytes));
    if (file.entries[0].type != kTypeRoot) return false;
    markBrokenLinks(file.entries);
    return true;
}

// The mini stream is the root entry's stream, always in regular sectors.
void loadMiniStream(CompoundFile& file) {
    uint64_t size = entrySize(file, file.entries[0]);
    uint64_t sectors = (size + sectorSize(file) - 1) >> file.sectorShift;
    file.miniStreamSectors = readChain(file, file.entries[0].startSector, sectors);
}

// Whether `bytes` bytes of a stream's sector (or mini sector) lie in the file.
bool unitInFile(const CompoundFile& file, bool mini, uint32_t sector, uint64_t bytes, uint64_t& offset) {
    if (!mini) {
        offset = sectorOffset(file, sector);
    } else {
        uint64_t streamOffset = static_cast<uint64_t>(sector) * kMiniSectorSize;
        uint64_t index = streamOffset >> file.sectorShift;
        if (index >= file.miniStreamSectors.size()) return false;
        offset = sectorOffset(file, file.miniStreamSectors[index]) + (streamOffset & (sectorSize(file) - 1));
    }
    return offset + bytes <= file.fileSize;
}

// The target of one of `entry`'s links, or kNoEntry where the link is broken.
// A broken link that leads to no entry at all is remembered: whatever hung
// there cannot be reached.
uint32_t followLink(CfbEnumerator& enumerator, const CfbEntry& entry, uint32_t target, uint8_t link) {
    if (!(entry.brokenLinks & link)) return target;
    if (target >= enumerator.file->entries.size()) enumerator.missingEntries.push_back(target);
    return kNoEntry;
}

void pushLeftSpine(CfbEnumerator& enumerator, uint32_t id) {
    while (id != kNoEntry) {
        enumerator.pending.push_back(id);
        const CfbEntry& entry = enumerator.file->entries[id];
        id = followLink(enumerator, entry, entry.left, kLinkLeft);
    }
}

}  // namespace

bool cfbOpen(CompoundFile& file, const FileRegion& region) {
    file.region = region;
    file.fileSize = region.length;
    file.fat.clear();
    file.miniFat.clear();
    file.miniStreamSectors.clear();
    file.entries.clear();
    file.sectorStamps.clear();
    file.miniSectorStamps.clear();
    file.walkStamp = 0;
    if (!region.isOpen()) return false;

    uint8_t header[kHeaderBytes];
    if (!readAt(file, 0, header, sizeof header) || !parseHeader(file, header)) return false;
    loadFat(file, header);
    if (!loadDirectory(file, header)) return false;
    loadMiniFat(file, header);
    loadMiniStream(file);
    return true;
}

bool cfbOpen(CompoundFile& file, int descriptor) { return cfbOpen(file, wholeFile(descriptor)); }

bool cfbOpen(CompoundFile& file, const FileRegion& region, std::string& refusal) {
    if (cfbOpen(file, region)) return true;
    // A read that fails comes back short, with errno telling why.
    errno = 0;
    if (region.length == 0) {
        refusal = "is empty";
    } else if (cfbHasSignature(region)) {
        refusal = "is a damaged compound file: its header or its directory cannot be read";
    } else if (errno != 0) {
        refusal = std::string("cannot be read: ") + std::strerror(errno);
    } else {
        refusal = "is not a compound file";
    }
    return false;
}

bool cfbHasSignature(const FileRegion& region) {
    uint8_t head[sizeof kSignature];
    return region.readAt(0, head, sizeof head) == static_cast<int64_t>(sizeof head) &&
           std::memcmp(head, kSignature, sizeof head) == 0;
}

bool cfbEnumElements(const CompoundFile& file, uint32_t storageId, CfbEnumerator& enumerator) {
    enumerator = CfbEnumerator{&file, {}, {}};
    if (storageId >= file.entries.size()) return false;
    const CfbEntry& storage = file.entries[storageId];
    if (!hasChildTree(storage)) return false;
    pushLeftSpine(enumerator, followLink(enumerator, storage, storage.child, kLinkChild));
    return true;
}

bool cfbNextElement(CfbEnumerator& enumerator, CfbElement& element) {
    if (enumerator.pending.empty()) return false;
    uint32_t id = enumerator.pending.back();
    enumerator.pending.pop_back();
    const CfbEntry& entry = enumerator.file->entries[id];
    element.name = entry.name;
    element.type = entry.type;
    element.size = entry.type == kTypeStream ? entrySize(*enumerator.file, entry) : 0;
    element.entryId = id;
    pushLeftSpine(enumerator, followLink(enumerator, entry, entry.right, kLinkRight));
    return true;
}

bool cfbOpenStorage(const CompoundFile& file, const CfbElement& element, uint32_t& storageId) {
    if (element.entryId >= file.entries.size() || file.entries[element.entryId].type != kTypeStorage)
        return false;
    storageId = element.entryId;
    return true;
}

bool cfbOpenStream(CompoundFile& file, const CfbElement& element, CfbStream& stream) {
    if (element.entryId >= file.entries.size()) return false;
    const CfbEntry& entry = file.entries[element.entryId];
    if (entry.type != kTypeStream) return false;
    stream = CfbStream{};
    stream.size = entrySize(file, entry);
    stream.inMiniStream = stream.size < kMiniStreamCutoff;
    stream.sector = entry.startSector;

    const std::vector<uint32_t>& links = stream.inMiniStream ? file.miniFat : file.fat;
    std::vector<uint32_t>& stamps = stream.inMiniStream ? file.miniSectorStamps : file.sectorStamps;
    const uint64_t unit = stream.inMiniStream ? kMiniSectorSize : sectorSize(file);
    const uint64_t units = (stream.size + unit - 1) / unit;
    if (units > links.size()) return false;  // more sectors than the file has

    uint32_t stamp = nextStamp(file);
    uint32_t sector = stream.sector;
    for (uint64_t index = 0; index < units; index++) {
        uint64_t offset;
        if (sector >= links.size() || stamps[sector] == stamp) return false;
        stamps[sector] = stamp;
        if (!unitInFile(file, stream.inMiniStream, sector, std::min(unit, stream.size - index * unit),
                        offset))
            return false;
        sector = links[sector];
    }
    return true;
}

int64_t cfbReadStream(const CompoundFile& file, CfbStream& stream, uint8_t* buffer, size_t count) {
    const std::vector<uint32_t>& links = stream.inMiniStream ? file.miniFat : file.fat;
    const uint64_t unit = stream.inMiniStream ? kMiniSectorSize : sectorSize(file);
    size_t done = 0;
    while (done < count && stream.position < stream.size) {
        uint64_t inUnit = stream.position % unit;
        if (inUnit == 0 && stream.position != 0) {
            if (stream.sector >= links.size()) return -1;
            stream.sector = links[stream.sector];
            if (stream.sector >= links.size()) return -1;
        }
        // Writers lay most chains out in consecutive sectors: read such a run at once.
        uint64_t wanted = std::min(stream.size - stream.position, static_cast<uint64_t>(count - done));
        uint64_t available = unit - inUnit;
        uint32_t last = stream.sector;
        while (!stream.inMiniStream && available < wanted && last + 1 < links.size() &&
               links[last] == last + 1) {
            available += unit;
            last++;
        }
        uint64_t piece = std::min(available, wanted);
        uint64_t offset;
        if (!unitInFile(file, stream.inMiniStream, stream.sector, inUnit + piece, offset)) return -1;
        if (!readAt(file, offset + inUnit, buffer + done, static_cast<size_t>(piece))) return -1;
        done += static_cast<size_t>(piece);
        stream.position += piece;
        stream.sector +=
            static_cast<uint32_t>((inUnit + piece - 1) / unit);  // the sector of the last byte read
    }
    return static_cast<int64_t>(done);
}

}  // namespace morn
