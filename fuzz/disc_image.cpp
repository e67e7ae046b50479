// Fuzz target: the ISO 9660 walker on a damaged disc. The input is the
// disc, read as a driver reads one, with one sector that cannot be read; the
// walker lists its tree and every file listed is read in full through a
// FileRegion, as the format readers read it. Beyond not crashing, the tree
// keeps what the walker promises: names a file could have, each once per
// directory and in byte order, every directory read starting at its own
// sector of the disc, names that all together hold not much more than the
// disc, and a file reading no more than the disc holds of it.
//
// Input: a byte naming the sector that cannot be read (0: none; n: sector
// 15 + n), then the disc from sector 16 on. The sectors before are zeros,
// as the system area of an image usually is, so that the fuzzer spends no
// bytes on them.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "disc_sectors.h"
#include "fuzz_support.h"
#include "iso9660_tree.h"

namespace {

constexpr size_t kSystemArea = 16 * morn::kDiscSectorBytes;

// Memory sectors with one that fails to read, as a scratched disc's do
// through libcdio.
class DamagedSectors final : public morn::DiscSectors {
public:
    DamagedSectors(const std::vector<uint8_t>& bytes, uint32_t unreadable)
        : memory_(bytes.data(), bytes.size()), unreadable_(unreadable) {}
    uint32_t sectorCount() const override { return memory_.sectorCount(); }
    uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const override {
        if (unreadable_ >= first && unreadable_ - first < count) count = unreadable_ - first;
        return memory_.readSectors(first, count, buffer);
    }

private:
    morn::MemorySectors memory_;
    uint32_t unreadable_;
};

bool isFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t unreadable = data[0] == 0 ? UINT32_MAX : 15u + data[0];
    std::vector<uint8_t> disc(kSystemArea, 0);
    disc.insert(disc.end(), data + 1, data + size);
    DamagedSectors sectors(disc, unreadable);
    morn::DiscTree tree = morn::readDiscTree(sectors);

    fuzz::require(tree.found || (tree.directories.empty() && tree.problems.empty()),
                  "a disc with no volume descriptor has a tree");
    // Each directory but the root is read from a sector of its own that lies
    // on the disc: what bounds the walk by the disc's size.
    fuzz::require(tree.directories.size() <= static_cast<size_t>(sectors.sectorCount()) + 1,
                  "more directories than the disc has sectors");
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t nameBytes = 0;
    for (const auto& [path, entries] : tree.directories) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const morn::DiscEntry& entry = entries[i];
            nameBytes += entry.name.size();
            fuzz::require(isFileName(entry.name), "an entry has a name no file can have");
            fuzz::require(i == 0 || entries[i - 1].name < entry.name, "a directory's names are not in order");
            if (entry.kind == morn::DiscEntryKind::Directory) {
                std::string below = path.empty() ? entry.name : path + "/" + entry.name;
                fuzz::require(tree.directories.count(below) == 1, "a directory listed was not read");
                continue;
            }
            morn::FileRegion region;
            region.offset = static_cast<uint64_t>(entry.firstSector) * morn::kDiscSectorBytes;
            region.length = entry.size;
            region.source = &sectors;
            uint64_t read = 0;
            int64_t got;
            while ((got = region.readAt(read, buffer.data(), static_cast<int64_t>(buffer.size()))) > 0)
                read += static_cast<uint64_t>(got);
            // The last sector counts whole: what it lacks reads as zeros.
            uint64_t end = static_cast<uint64_t>(sectors.sectorCount()) * morn::kDiscSectorBytes;
            uint64_t there = region.offset < end ? end - region.offset : 0;
            fuzz::require(read <= std::min<uint64_t>(entry.size, there),
                          "a file reads more than the disc holds");
        }
    }
    // A record of 34 bytes or more, read once, gives a name of 255 bytes
    // at most: the names never hold much more than the disc.
    fuzz::require(nameBytes <= 16 * static_cast<uint64_t>(disc.size()), "the names outgrow the disc");
    return 0;
}
