// The file tree of an ISO 9660 disc; see iso9660_tree.h.
#include "iso9660_tree.h"

#include <cdio/iso9660.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

#include "relative_path.h"
#include "shown_name.h"
#include "utf8.h"

namespace morn {

namespace {

constexpr int kMostVolumeDescriptors = 64;
constexpr int kMostContinuations = 8;  // "CE" areas followed for one record
constexpr size_t kMostFaultLines = 1000;
// The longest name a Linux file can have, in bytes.
constexpr size_t kLongestName = 255;
// A directory record: its length, the extended attribute length, the
// extent (both byte orders), the size, ..., flags, file unit size,
// interleave gap, volume sequence number, the name's length and the name.
constexpr size_t kRecordHeader = 33;
constexpr size_t kRootRecordInDescriptor = 156;
constexpr size_t kVolumeLabelAt = 40;
constexpr size_t kVolumeLabelBytes = 32;
constexpr size_t kEscapeSequencesAt = 88;

uint32_t littleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t sectorsFor(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kDiscSectorBytes - 1) / kDiscSectorBytes);
}

// Joliet's big-endian UCS-2 (UTF-16, in practice) as UTF-8; a lone
// surrogate becomes U+FFFD.
std::string fromUcs2(const uint8_t* bytes, size_t length) {
    std::string text;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t unit = static_cast<uint32_t>(bytes[i]) << 8 | bytes[i + 1];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
            uint32_t low = static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(text, unit);
    }
    return text;
}

// A name without its ";1" version and, for a name with no extension,
// without the dot that ISO 9660 writes anyway.
std::string withoutVersion(std::string name) {
    size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos) name.erase(semicolon);
    // ".." stays itself, for the check of names that follows.
    if (name.size() > 1 && name.back() == '.' && name.find_first_not_of('.') != std::string::npos)
        name.pop_back();
    return name;
}

std::string trimmedLabel(std::string label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    for (char& c : label) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return label;
}

// "the root" or the path, for problem lines.
std::string shownPath(const std::string& path) {
    return path.empty() ? "the root directory" : shownName(path);
}

struct Root {
    uint32_t sector = 0;
    uint32_t size = 0;
};

// What the Rock Ridge entries of one record say.
struct RockRidge {
    std::string name;
    bool hasName = false;
    uint32_t mode = 0;
    bool hasMode = false;
    bool relocated = false;  // "RE": shown elsewhere, by its "CL" link
    uint32_t childLink = 0;  // "CL": where the directory shown here lies
    bool hasChildLink = false;
    bool tooLong = false;  // the name's pieces run past kLongestName
};

class TreeReader {
public:
    TreeReader(const DiscSectors& disc, DiscTree& tree) : disc_(disc), tree_(tree) {}

    void read() {
        Root primary, joliet;
        if (!readDescriptors(primary, joliet)) return;
        Root root = primary;
        if (usesRockRidge(primary)) {
            tree_.names = DiscNames::RockRidge;
        } else if (joliet.sector != 0) {
            tree_.names = DiscNames::Joliet;
            root = joliet;
        }
        walk(root);
    }

private:
    bool readDescriptors(Root& primary, Root& joliet) {
        uint8_t sector[kDiscSectorBytes];
        bool seenPrimary = false;
        for (int i = 0; i < kMostVolumeDescriptors; ++i) {
            uint32_t at = ISO_PVD_SECTOR + static_cast<uint32_t>(i);
            if (disc_.readSectors(at, 1, sector) != 1) {
                if (i == 0) return false;
                fault("cannot read the volume descriptor in sector " + std::to_string(at));
                break;
            }
            if (std::memcmp(sector + 1, ISO_STANDARD_ID, 5) != 0) {
                if (i == 0) return false;
                break;
            }
            const uint8_t* record = sector + kRootRecordInDescriptor;
            Root root{littleEndian32(record + 2), littleEndian32(record + 10)};
            if (sector[0] == ISO_VD_PRIMARY && !seenPrimary) {
                seenPrimary = true;
                primary = root;
                tree_.volumeLabel = trimmedLabel(
                    std::string(reinterpret_cast<const char*>(sector + kVolumeLabelAt), kVolumeLabelBytes));
            } else if (sector[0] == ISO_VD_SUPPLEMENTARY && joliet.sector == 0 &&
                       sector[kEscapeSequencesAt] == '%' && sector[kEscapeSequencesAt + 1] == '/' &&
                       std::strchr("@CE", sector[kEscapeSequencesAt + 2]) != nullptr &&
                       sector[kEscapeSequencesAt + 2] != 0) {
                joliet = root;
                jolietLabel_ = trimmedLabel(fromUcs2(sector + kVolumeLabelAt, kVolumeLabelBytes));
            } else if (sector[0] == ISO_VD_END) {
                break;
            }
        }
        tree_.found = true;
        if (!seenPrimary) {
            fault("the disc has no primary volume descriptor");
            if (joliet.sector == 0) return false;
            primary = Root{};
        }
        return true;
    }

    // Whether the root's "." record begins its System Use area with "SP".
    bool usesRockRidge(const Root& root) {
        uint8_t sector[kDiscSectorBytes];
        if (root.sector == 0 || disc_.readSectors(root.sector, 1, sector) != 1) return false;
        size_t length = sector[0];
        if (length < kRecordHeader + 1) return false;
        size_t area = kRecordHeader + sector[32] + (sector[32] % 2 == 0 ? 1 : 0);
        if (area + 7 > length) return false;
        const uint8_t* sp = sector + area;
        if (sp[0] != 'S' || sp[1] != 'P' || sp[2] < 7 || sp[4] != 0xBE || sp[5] != 0xEF) return false;
        skip_ = sp[6];
        return true;
    }

    void walk(const Root& root) {
        if (tree_.names == DiscNames::Joliet && !jolietLabel_.empty()) tree_.volumeLabel = jolietLabel_;
        seen_[root.sector] = "";
        readDirectory("", root, 0);
    }

    // Reads the directory at `path` and, below it, every directory it holds.
    void readDirectory(const std::string& path, const Root& extent, int depth) {
        std::vector<DiscEntry>& entries = tree_.directories[path];
        if (!readEntries(path, extent, entries)) return;
        std::vector<DiscEntry> kept;
        for (DiscEntry& entry : entries) {
            if (entry.kind == DiscEntryKind::Directory && !mayDescend(path, entry, depth)) continue;
            kept.push_back(std::move(entry));
        }
        entries = std::move(kept);
        // The map's other nodes grow below; this list stays where it is.
        for (const DiscEntry& child : entries) {
            if (child.kind != DiscEntryKind::Directory) continue;
            readDirectory(joinPath(path, child.name),
                          Root{child.firstSector, static_cast<uint32_t>(child.size)}, depth + 1);
        }
    }

    // Whether the directory `entry` in `path` is read; if not, a problem
    // line says why and it is left out of its parent's list.
    bool mayDescend(const std::string& path, const DiscEntry& entry, int depth) {
        std::string childPath = joinPath(path, entry.name);
        if (depth + 1 > kMaxDiscDepth) {
            fault("not scanned, deeper than " + std::to_string(kMaxDiscDepth) +
                  " levels: " + shownName(childPath));
            return false;
        }
        auto earlier = seen_.find(entry.firstSector);
        if (earlier != seen_.end()) {
            const std::string& other = earlier->second;
            bool above =
                other.empty() || path == other || path.compare(0, other.size() + 1, other + "/") == 0;
            fault("directory " + shownName(childPath) +
                  (above ? " loops back to " : " is the same directory as ") + shownPath(other) +
                  "; not scanned");
            return false;
        }
        if (entry.firstSector >= disc_.sectorCount()) {
            fault("directory " + shownName(childPath) + " lies past the disc's end (sector " +
                  std::to_string(entry.firstSector) + " of " + std::to_string(disc_.sectorCount()) +
                  "); not scanned");
            return false;
        }
        seen_[entry.firstSector] = childPath;
        return true;
    }

    // Reads the records of one directory into `entries`, in byte order of
    // their names; false when none could be read.
    bool readEntries(const std::string& path, const Root& extent, std::vector<DiscEntry>& entries) {
        uint32_t sectors = sectorsFor(extent.size);
        if (extent.sector >= disc_.sectorCount()) {
            fault("cannot read " + shownPath(path) + ": it lies past the disc's end");
            return false;
        }
        if (sectors > disc_.sectorCount() - extent.sector) {
            fault(shownPath(path) + " runs past the disc's end; what lies beyond is missing");
            sectors = disc_.sectorCount() - extent.sector;
        }
        uint32_t fresh = notYetRead(extent.sector, sectors);
        if (fresh < sectors) {
            fault(shownPath(path) +
                  " overlaps a directory read before; its sectors there are not read again");
            sectors = fresh;
        }
        if (sectors != 0) directorySectors_[extent.sector] = extent.sector + sectors;
        uint8_t sector[kDiscSectorBytes];
        std::set<std::string> inSeveralExtents;
        bool damaged = false;
        for (uint32_t i = 0; i < sectors; ++i) {
            if (disc_.readSectors(extent.sector + i, 1, sector) != 1) {
                fault("cannot read " + shownPath(path) + ": sector " + std::to_string(extent.sector + i) +
                      " cannot be read");
                if (i == 0) return false;
                break;
            }
            uint64_t left = extent.size - static_cast<uint64_t>(i) * kDiscSectorBytes;
            size_t end = left < kDiscSectorBytes ? static_cast<size_t>(left) : kDiscSectorBytes;
            size_t at = 0;
            while (at < end && sector[at] != 0) {
                size_t length = sector[at];
                size_t nameLength = at + kRecordHeader <= end ? sector[at + 32] : 0;
                if (length < kRecordHeader + 1 || at + length > end || kRecordHeader + nameLength > length) {
                    damaged = true;
                    break;
                }
                if (entryCount_ >= kMostDiscEntries) {
                    if (!tooMany_) {
                        tooMany_ = true;
                        fault("the disc lists more than " + std::to_string(kMostDiscEntries) +
                              " entries; the rest are not read");
                    }
                    break;
                }
                addRecord(path, sector + at, length, entries, inSeveralExtents);
                at += length;
            }
        }
        if (damaged) fault(shownPath(path) + " holds a damaged record; the rest of its sector is skipped");
        finishEntries(path, entries, inSeveralExtents);
        return true;
    }

    // How many of the `count` sectors from `first` on come before any that
    // a directory was read from: a damaged disc's directories may claim
    // extents that overlap, each reaching to the disc's end, and read in
    // full one after another they would read the disc's tail once for each.
    uint32_t notYetRead(uint32_t first, uint32_t count) const {
        auto next = directorySectors_.upper_bound(first);
        if (next != directorySectors_.begin() && std::prev(next)->second > first) return 0;
        if (next != directorySectors_.end() && next->first - first < count) return next->first - first;
        return count;
    }

    void addRecord(const std::string& path, const uint8_t* record, size_t length,
                   std::vector<DiscEntry>& entries, std::set<std::string>& inSeveralExtents) {
        size_t nameLength = record[32];
        const uint8_t* name = record + kRecordHeader;
        if (nameLength == 1 && (name[0] == 0 || name[0] == 1)) return;  // "." and ".."
        uint8_t flags = record[25];
        if (flags & ISO_ASSOCIATED) return;
        DiscEntry entry;
        entry.kind = (flags & ISO_DIRECTORY) ? DiscEntryKind::Directory : DiscEntryKind::File;
        entry.firstSector = littleEndian32(record + 2) + record[1];
        entry.size = littleEndian32(record + 10);
        if (tree_.names == DiscNames::Joliet) {
            entry.name = withoutVersion(fromUcs2(name, nameLength));
        } else {
            entry.name = withoutVersion(std::string(reinterpret_cast<const char*>(name), nameLength));
        }
        if (tree_.names == DiscNames::RockRidge) {
            size_t area = kRecordHeader + nameLength + (nameLength % 2 == 0 ? 1 : 0) + skip_;
            RockRidge rock;
            if (area < length) readSystemUse(record + area, length - area, rock, 0);
            if (rock.relocated) return;
            if (rock.tooLong) {
                fault(shownPath(path) + " lists \"" + shownName(rock.name) + "...\", a name longer than " +
                      std::to_string(kLongestName) + " bytes; skipped");
                return;
            }
            if (rock.hasName) entry.name = rock.name;
            if (rock.hasChildLink) {
                // A directory deeper than ISO 9660's eight levels, which the
                // writer moved elsewhere: it is shown here, where it belongs.
                entry.kind = DiscEntryKind::Directory;
                entry.firstSector = rock.childLink;
                entry.size = directorySize(rock.childLink);
            }
            if (rock.hasMode && entry.kind == DiscEntryKind::File && !S_ISREG(rock.mode))
                entry.kind = DiscEntryKind::Other;
        }
        std::string entryPath = joinPath(path, entry.name);
        if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
            entry.name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
            fault(shownPath(path) + " lists \"" + shownName(entry.name) +
                  "\", which cannot be a file's name; skipped");
            return;
        }
        if (flags & ISO_MULTIEXTENT) {
            if (inSeveralExtents.insert(entry.name).second)
                fault(shownName(entryPath) + " is stored in several extents; skipped");
            return;
        }
        if (record[26] != 0 || record[27] != 0) {
            fault(shownName(entryPath) + " is stored interleaved; skipped");
            return;
        }
        const uint64_t start = static_cast<uint64_t>(entry.firstSector) * kDiscSectorBytes;
        if (entry.kind == DiscEntryKind::File && start + entry.size > disc_.byteCount()) {
            uint64_t there = start < disc_.byteCount() ? disc_.byteCount() - start : 0;
            fault(shownName(entryPath) +
                  " runs past the disc's end: " + std::to_string(std::min(there, entry.size)) + " of its " +
                  std::to_string(entry.size) + " bytes are on it");
        }
        ++entryCount_;
        entries.push_back(std::move(entry));
    }

    // The size of the directory at `sector`, from its "." record; one
    // sector when that cannot be read.
    uint32_t directorySize(uint32_t sector) {
        uint8_t first[kDiscSectorBytes];
        if (sector >= disc_.sectorCount() || disc_.readSectors(sector, 1, first) != 1 ||
            first[0] < kRecordHeader)
            return kDiscSectorBytes;
        return littleEndian32(first + 10);
    }

    void readSystemUse(const uint8_t* area, size_t length, RockRidge& rock, int continuation) {
        uint32_t nextSector = 0, nextOffset = 0, nextLength = 0;
        size_t at = 0;
        while (at + 4 <= length) {
            const uint8_t* field = area + at;
            size_t fieldLength = field[2];
            if (fieldLength < 4 || at + fieldLength > length) break;
            if (field[0] == 'N' && field[1] == 'M' && fieldLength >= 5) {
                // Pieces of one name: flag 1 says more follow, 2 and 4 name
                // "." and "..", which are not kept.
                // A name is kept to the length a file's can have: pieces in
                // continuation areas that lead back to themselves would
                // otherwise make a name many times the size of the disc's
                // records.
                if ((field[4] & 6) == 0) {
                    if (rock.name.size() + (fieldLength - 5) > kLongestName) {
                        rock.tooLong = true;
                        return;
                    }
                    rock.name.append(reinterpret_cast<const char*>(field + 5), fieldLength - 5);
                    rock.hasName = true;
                }
            } else if (field[0] == 'P' && field[1] == 'X' && fieldLength >= 12) {
                rock.mode = littleEndian32(field + 4);
                rock.hasMode = true;
            } else if (field[0] == 'R' && field[1] == 'E') {
                rock.relocated = true;
            } else if (field[0] == 'C' && field[1] == 'L' && fieldLength >= 12) {
                rock.childLink = littleEndian32(field + 4);
                rock.hasChildLink = true;
            } else if (field[0] == 'C' && field[1] == 'E' && fieldLength >= 28) {
                nextSector = littleEndian32(field + 4);
                nextOffset = littleEndian32(field + 12);
                nextLength = littleEndian32(field + 20);
            } else if (field[0] == 'S' && field[1] == 'T') {
                break;
            }
            at += fieldLength;
        }
        if (nextLength == 0 || continuation >= kMostContinuations) return;
        if (nextOffset >= kDiscSectorBytes || nextLength > kDiscSectorBytes - nextOffset) return;
        uint8_t sector[kDiscSectorBytes];
        if (disc_.readSectors(nextSector, 1, sector) != 1) return;
        readSystemUse(sector + nextOffset, nextLength, rock, continuation + 1);
    }

    void finishEntries(const std::string& path, std::vector<DiscEntry>& entries,
                       const std::set<std::string>& inSeveralExtents) {
        if (!inSeveralExtents.empty()) {
            std::erase_if(entries,
                          [&](const DiscEntry& entry) { return inSeveralExtents.count(entry.name) != 0; });
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const DiscEntry& a, const DiscEntry& b) { return a.name < b.name; });
        auto repeated =
            std::adjacent_find(entries.begin(), entries.end(),
                               [](const DiscEntry& a, const DiscEntry& b) { return a.name == b.name; });
        if (repeated == entries.end()) return;
        fault(shownName(joinPath(path, repeated->name)) + " is listed more than once; the first is read");
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const DiscEntry& a, const DiscEntry& b) { return a.name == b.name; }),
                      entries.end());
    }

    // One line for the report. A disc damaged all over would give a line
    // for each of its records: past kMostFaultLines they are only counted.
    void fault(std::string line) {
        ++faults_;
        if (faults_ <= kMostFaultLines) {
            tree_.problems.push_back(std::move(line));
        } else if (faults_ == kMostFaultLines + 1) {
            tree_.problems.push_back("");
        }
        if (faults_ > kMostFaultLines)
            tree_.problems.back() = "and " + std::to_string(faults_ - kMostFaultLines) +
                                    " more faults of the same disc, not listed";
    }

    const DiscSectors& disc_;
    DiscTree& tree_;
    size_t faults_ = 0;
    std::string jolietLabel_;
    uint8_t skip_ = 0;                               // bytes before a record's Rock Ridge entries
    std::map<uint32_t, std::string> seen_;           // every directory read, by its first sector
    std::map<uint32_t, uint32_t> directorySectors_;  // the runs of sectors read as directories: first, end
    size_t entryCount_ = 0;
    bool tooMany_ = false;
};

}  // namespace

DiscTree readDiscTree(const DiscSectors& disc) {
    DiscTree tree;
    TreeReader(disc, tree).read();
    return tree;
}

const char* discNamesName(DiscNames names) {
    switch (names) {
        case DiscNames::RockRidge:
            return "Rock Ridge";
        case DiscNames::Joliet:
            return "Joliet";
        case DiscNames::Plain:
            break;
    }
    return "ISO 9660";
}

}  // namespace morn
