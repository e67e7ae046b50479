// The compound-file writer of the tests; see compound_file_builder.h.
#include "compound_file_builder.h"

#include <cstring>

namespace morn {

namespace {

// Ends a sector chain, and is also the start sector of a stream without bytes.
constexpr uint32_t kEnd = 0xFFFFFFFE;

// The put helpers store the least significant byte first on any host; the vector must already
// reach past the field.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void put64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
    put32(out, at, static_cast<uint32_t>(value));
    put32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

// Appends `bytes` as a fresh chain of sectors (or mini sectors).
uint32_t appendChain(std::vector<std::vector<uint8_t>>& sectors, std::vector<uint32_t>& links,
                     const std::vector<uint8_t>& bytes, size_t unit) {
    if (bytes.empty()) return kEnd;
    // Link i describes sector i, so both lists must be equally long on entry. With three sectors
    // present, 1000 bytes in units of 512 become sectors 3 and 4, linked 4 then kEnd, the second
    // padded with 24 zeros.
    uint32_t first = static_cast<uint32_t>(sectors.size());
    for (size_t at = 0; at < bytes.size(); at += unit) {
        std::vector<uint8_t> sector(unit);
        std::memcpy(sector.data(), bytes.data() + at, std::min(unit, bytes.size() - at));
        links.push_back(static_cast<uint32_t>(sectors.size() + 1));
        sectors.push_back(std::move(sector));
    }
    links.back() = kEnd;
    return first;
}

std::vector<uint8_t> linkBytes(const std::vector<uint32_t>& links) {
    std::vector<uint8_t> bytes(links.size() * 4);
    for (size_t i = 0; i < links.size(); i++) put32(bytes, 4 * i, links[i]);
    return bytes;
}

}  // namespace

// Unsigned arithmetic wraps, so the same count and seed give the same bytes on every run.
std::vector<uint8_t> patternBytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

uint32_t CfbBuilder::add(std::u16string name, uint8_t type) {
    entries.push_back({std::move(name), type});
    return static_cast<uint32_t>(entries.size() - 1);
}

uint32_t CfbBuilder::addStream(std::u16string name, const std::vector<uint8_t>& bytes) {
    uint32_t id = add(std::move(name), 2);
    entries[id].size = bytes.size();
    if (bytes.size() >= 4096) {
        entries[id].startSector = appendChain(regularSectors, fat, bytes, sectorSize());
        return id;
    }
    std::vector<std::vector<uint8_t>> miniSectors;
    // Taken before the mini stream grows: the new chain is numbered from zero and must be shifted
    // past the mini sectors already there. After 128 bytes base is 2, so a 100-byte stream linked
    // 1, kEnd is stored as 3, kEnd and starts at 2.
    size_t base = miniStream.size() / 64;
    std::vector<uint32_t> links;
    uint32_t first = appendChain(miniSectors, links, bytes, 64);
    for (auto& link : links) miniFat.push_back(link == kEnd ? kEnd : static_cast<uint32_t>(link + base));
    for (auto& sector : miniSectors) miniStream.insert(miniStream.end(), sector.begin(), sector.end());
    entries[id].startSector = first == kEnd ? kEnd : static_cast<uint32_t>(first + base);
    return id;
}

// The children's left links and the last child's right link stay as they were.
void CfbBuilder::setChildren(uint32_t parent, const std::vector<uint32_t>& children) {
    entries[parent].child = children.empty() ? 0xFFFFFFFF : children[0];
    for (size_t i = 0; i + 1 < children.size(); i++) entries[children[i]].right = children[i + 1];
}

// Works on copies of the data sectors and their links, so it can run again after a test changes a
// field; in the builder itself only the root's start and size are overwritten.
std::vector<uint8_t> CfbBuilder::build() {
    const size_t size = sectorSize();
    std::vector<std::vector<uint8_t>> sectors = regularSectors;
    std::vector<uint32_t> links = fat;
    // Must come before the directory is laid out, since the root's record carries this start and
    // size.
    entries[0].startSector = appendChain(sectors, links, miniStream, size);
    entries[0].size = miniStream.size();
    uint32_t miniFatStart = appendChain(sectors, links, linkBytes(miniFat), size);
    uint32_t miniFatSectors =
        static_cast<uint32_t>(sectors.size() - (miniFatStart == kEnd ? sectors.size() : miniFatStart));

    std::vector<uint8_t> directory(entries.size() * 128);
    for (size_t i = 0; i < entries.size(); i++) {
        const BuilderEntry& entry = entries[i];
        size_t at = i * 128;
        for (size_t c = 0; c < entry.name.size() && c < 31; c++) put16(directory, at + 2 * c, entry.name[c]);
        // Counts bytes, terminating zero included: "Root Entry" has 10 units and stores 22.
        put16(directory, at + 64, static_cast<uint16_t>((std::min<size_t>(entry.name.size(), 31) + 1) * 2));
        directory[at + 66] = entry.type;
        directory[at + 67] = 1;  // black
        put32(directory, at + 68, entry.left);
        put32(directory, at + 72, entry.right);
        put32(directory, at + 76, entry.child);
        put32(directory, at + 116, entry.startSector);
        put64(directory, at + 120, entry.size);
    }
    uint32_t directoryStart = appendChain(sectors, links, directory, size);

    // The FAT must also cover its own sectors and those of the DIFAT.
    const uint32_t perSector = static_cast<uint32_t>(size / 4);
    // Adding FAT sectors can itself call for more, so the counts are recomputed until they settle.
    // With 128 content sectors of 512 bytes, the rounds see totals of 128, 129 and 130 and ask for
    // 1, 2 and again 2 FAT sectors.
    uint32_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        uint32_t total = static_cast<uint32_t>(sectors.size()) + fatSectors + difatSectors;
        uint32_t needFat = (total + perSector - 1) / perSector;
        // Rounds up over perSector - 1 entries, as each DIFAT sector gives its last slot to the
        // chain link.
        uint32_t needDifat = needFat > 109 ? (needFat - 109 + perSector - 2) / (perSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    uint32_t firstFat = static_cast<uint32_t>(sectors.size());
    uint32_t firstDifat = firstFat + fatSectors;
    links.resize(static_cast<size_t>(fatSectors) * perSector, 0xFFFFFFFF);
    for (uint32_t i = 0; i < fatSectors; i++) links[firstFat + i] = 0xFFFFFFFD;
    for (uint32_t i = 0; i < difatSectors; i++) links[firstDifat + i] = 0xFFFFFFFC;
    // Comes after the FAT and DIFAT marks so that a test can replace those too; keys must lie
    // within the padded table.
    for (auto [sector, link] : fatOverrides) links[sector] = link;

    std::vector<uint8_t> out(size * (1 + sectors.size() + fatSectors + difatSectors));
    static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), signature, 8);
    put16(out, 24, 0x3E);
    put16(out, 26, static_cast<uint16_t>(version));
    put16(out, 28, 0xFFFE);
    put16(out, 30, version == 4 ? 12 : 9);
    put16(out, 32, 6);
    put32(out, 44, fatSectors);
    put32(out, 48, directoryStart);
    put32(out, 56, 4096);
    put32(out, 60, miniFatStart);
    put32(out, 64, miniFatSectors);
    put32(out, 68, difatSectors ? firstDifat : kEnd);
    put32(out, 72, difatSectors);
    for (uint32_t i = 0; i < 109; i++) put32(out, 76 + 4 * i, i < fatSectors ? firstFat + i : 0xFFFFFFFF);
    for (size_t i = 0; i < sectors.size(); i++)
        std::memcpy(out.data() + sectorOffset(static_cast<uint32_t>(i)), sectors[i].data(), size);
    // Each FAT sector takes the next perSector links: with 512-byte sectors, the link of sector
    // 200 is slot 72 of FAT sector 1.
    for (uint32_t i = 0; i < fatSectors; i++)
        for (uint32_t j = 0; j < perSector; j++)
            put32(out, sectorOffset(firstFat + i) + 4 * j, links[static_cast<size_t>(i) * perSector + j]);
    for (uint32_t d = 0; d < difatSectors; d++) {
        size_t at = sectorOffset(firstDifat + d);
        for (uint32_t j = 0; j < perSector - 1; j++) {
            // Continues after the header's 109 entries: with 512-byte sectors, the first DIFAT
            // sector lists 109 to 235 and the second starts at 236.
            uint32_t index = 109 + d * (perSector - 1) + j;
            put32(out, at + 4 * j, index < fatSectors ? firstFat + index : 0xFFFFFFFF);
        }
        put32(out, at + 4 * (perSector - 1), d + 1 < difatSectors ? firstDifat + d + 1 : kEnd);
    }
    return out;
}

}  // namespace morn
