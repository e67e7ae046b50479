// Compound file reader (OLE2 structured storage, versions 3 and 4).
//
// The reader works on a stretch of a file that its caller has open (a file
// of its own, or a compound file lying inside a disc image) and reads it by
// position: it opens nothing by name, prints nothing, and leaves the
// descriptor to its owner.
//
// A compound file is a little file system inside one file. After a header
// sector, the file is cut into sectors of 512 bytes (version 3) or 4096 bytes
// (version 4). The FAT holds one 32-bit "next sector" link per sector, so every
// stream is a chain of sectors. The FAT's own sectors are listed by the DIFAT:
// 109 entries in the header, then a chain of DIFAT sectors whose last entry
// links to the next. Streams shorter than 4096 bytes live in 64-byte mini
// sectors inside the mini stream (the root entry's stream), chained through
// the mini FAT. The directory stream holds 128-byte entries; the children of a
// storage form a binary tree of siblings (left, right) hanging from the
// storage's child link, and they are enumerated in order (left subtree, entry,
// right subtree).
//
// Nothing in the file is trusted. The FAT and directory are loaded only as far
// as the file really holds them; a link that leaves the file or a chain that
// loops makes just the stream that needs it unreadable. A directory link that
// points back into the tree or past the directory's end is passed over, so
// every entry whose own record hangs in the tree is still found. Memory
// follows the file's length, never a count claimed by its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"

namespace morn {

// Entry types as the directory stores them; other values are neither stream
// nor storage and are skipped.
inline constexpr uint8_t kTypeStorage = 1;
inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;

// A left, right or child link that points to no entry.
inline constexpr uint32_t kNoEntry = 0xFFFFFFFF;

struct CfbEntry {
    std::u16string name;
    uint8_t type;
    uint8_t brokenLinks;  // kLink* bits of links that must not be followed
    uint32_t left, right, child;
    uint32_t startSector;
    uint64_t size;  // as stored; version 3 files use only its low 32 bits
};

struct CompoundFile {
    FileRegion region;  // where the compound file lies; not owned
    uint64_t fileSize = 0;
    uint32_t sectorShift = 0;
    bool fullSizes = false;    // version 4: stream sizes use all 64 bits
    uint32_t sectorCount = 0;  // sectors that begin inside the file
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> miniStreamSectors;
    std::vector<CfbEntry> entries;  // entries[0] is the root storage
    // Chain walks stamp the sectors they pass so that a loop is seen at once.
    std::vector<uint32_t> sectorStamps;
    std::vector<uint32_t> miniSectorStamps;
    uint32_t walkStamp = 0;

    CompoundFile() = default;
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;
};

// One child of a storage, as the enumeration reports it.
struct CfbElement {
    std::u16string name;
    uint8_t type;
    uint64_t size;
    uint32_t entryId;
};

// In-order walk over one storage's sibling tree. A broken link is passed
// over as if it were absent, so every entry whose own record hangs in the
// tree is reached.
struct CfbEnumerator {
    const CompoundFile* file = nullptr;
    std::vector<uint32_t> pending;  // entries whose right subtree is still to come
    // Links met so far that point past the directory's end: the entries they
    // name are not in the file, and whatever hung below them is lost.
    std::vector<uint32_t> missingEntries;
};

struct CfbStream {
    uint64_t size = 0;
    uint64_t position = 0;
    uint32_t sector = 0;  // sector (or mini sector) holding `position`
    bool inMiniStream = false;
};

// Reads the header, FAT, directory and mini FAT of the compound file that
// fills `region`; its root storage is entry 0. The region's descriptor must
// stay open while `file` is used.
bool cfbOpen(CompoundFile& file, const FileRegion& region);
// The same for the whole regular file open as `descriptor`.
bool cfbOpen(CompoundFile& file, int descriptor);
// The same, saying why not in `refusal`, worded to follow the file's name:
// "is empty", "is not a compound file", "is a damaged compound file: ...",
// "cannot be read: ...".
bool cfbOpen(CompoundFile& file, const FileRegion& region, std::string& refusal);
// Whether `region` begins with the compound-file signature: a quick look,
// for telling compound files among others.
bool cfbHasSignature(const FileRegion& region);

// Starts enumerating the children of storage `storageId`. False when that
// entry is no storage.
bool cfbEnumElements(const CompoundFile& file, uint32_t storageId, CfbEnumerator& enumerator);
// The next child in order; false at the end.
bool cfbNextElement(CfbEnumerator& enumerator, CfbElement& element);

// Gives the entry id of a child storage to enumerate.
bool cfbOpenStorage(const CompoundFile& file, const CfbElement& element, uint32_t& storageId);

// Opens a child stream after checking that its whole sector chain is present,
// loop-free and inside the file, so that a later read can fail only on an I/O
// error.
bool cfbOpenStream(CompoundFile& file, const CfbElement& element, CfbStream& stream);
// Reads on from the stream's position: bytes read (0 at the end) or -1.
int64_t cfbReadStream(const CompoundFile& file, CfbStream& stream, uint8_t* buffer, size_t count);

}  // namespace morn
