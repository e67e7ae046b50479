// The file tree of an ISO 9660 disc, with its Joliet or Rock Ridge names.
//
// Sector 16 on holds the volume descriptors: the primary one (type 1)
// with the volume label and the root directory's record, perhaps a
// supplementary one (type 2) whose escape sequence "%/@", "%/C" or "%/E"
// marks a Joliet tree of the same files with UCS-2 names, and a
// terminator (type 255). A directory is an extent of sectors full of
// directory records; a record never crosses a sector, and a zero length
// byte ends a sector's records. After a record's name come System Use
// entries; a root whose first entry is "SP" has Rock Ridge entries, among
// them "NM" (the name, in pieces), "PX" (the POSIX mode) and "CE" (more
// entries elsewhere).
//
// The names shown are the Rock Ridge names where there are any, else the
// Joliet names, else the plain names without their ";1" version (and
// without the dot of a name with no extension), as a mount shows them.
//
// The whole tree is read once, when the disc is opened. A damaged disc
// gives a tree of what can be read and a problem line for each fault: a
// directory past the disc's end or one that cannot be read, a directory
// that loops back to one above it, repeats another or overlaps the sectors
// of one read before, a file that runs past the end, a name that cannot be
// a file's, a tree deeper than kMaxDiscDepth or with more than
// kMostDiscEntries entries; past a thousand lines, further faults are only
// counted. Every sector of a directory is read at most once, so memory and
// time never exceed what the disc's own sectors hold.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "disc_sectors.h"

namespace morn {

constexpr int kMaxDiscDepth = 32;
constexpr size_t kMostDiscEntries = 1u << 20;

enum class DiscEntryKind { File, Directory, Other };

struct DiscEntry {
    std::string name;  // as shown: see above
    DiscEntryKind kind = DiscEntryKind::File;
    uint32_t firstSector = 0;
    uint64_t size = 0;  // in bytes
};

enum class DiscNames { Plain, Joliet, RockRidge };

struct DiscTree {
    bool found = false;  // false: no ISO 9660 volume descriptor at sector 16
    std::string volumeLabel;
    DiscNames names = DiscNames::Plain;
    // Every directory read, by its path from the root ("" for the root,
    // "DATA/TEXT" below it), with its entries in byte order of their names.
    std::map<std::string, std::vector<DiscEntry>> directories;
    std::vector<std::string> problems;  // one line each, naming the path
};

// Reads the volume descriptors and the whole directory tree of `disc`.
DiscTree readDiscTree(const DiscSectors& disc);

// "Rock Ridge", "Joliet" or "ISO 9660".
const char* discNamesName(DiscNames names);

}  // namespace morn
