// A small compound-file writer for tests: lays out the header, DIFAT, FAT,
// mini FAT, mini stream and directory around the streams added to it. Its
// fields stay open so that a test can damage any link before or after build().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morn {

struct BuilderEntry {
    std::u16string name;
    uint8_t type;
    uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;
    uint32_t startSector = 0xFFFFFFFE;
    uint64_t size = 0;
};

struct CfbBuilder {
    int version = 3;
    std::vector<BuilderEntry> entries{{u"Root Entry", 5}};
    std::map<uint32_t, uint32_t> fatOverrides;  // applied to the FAT last

    explicit CfbBuilder(int version = 3) : version(version) {}
    uint32_t sectorSize() const { return version == 4 ? 4096 : 512; }

    // Adds an entry and returns its id.
    uint32_t add(std::u16string name, uint8_t type);
    // Adds a stream entry with these bytes, in the mini stream below 4096 bytes.
    uint32_t addStream(std::u16string name, const std::vector<uint8_t>& bytes);
    // Hangs `children` below `parent` as a right-leaning list, so that they
    // enumerate in the order given.
    void setChildren(uint32_t parent, const std::vector<uint32_t>& children);
    // File offset of a regular sector.
    uint64_t sectorOffset(uint32_t sector) const { return static_cast<uint64_t>(sector + 1) * sectorSize(); }

    std::vector<uint8_t> build();

    std::vector<std::vector<uint8_t>> regularSectors;  // data sectors in order
    std::vector<uint32_t> fat;                         // links of regularSectors
    std::vector<uint8_t> miniStream;
    std::vector<uint32_t> miniFat;
};

std::vector<uint8_t> patternBytes(size_t count, uint8_t seed);

}  // namespace morn
