// Writes the archives the programs read, from items already compressed:
// the picture archive ("pict.idx" and "pict.dat"), the item archive
// ("itemloc.dat" and "item.dat") and the separately stored picture. The
// layouts are the ones pict_archive.h and item_archive.h describe. mornpack
// builds the samples with it, and the tests their fixtures; besides whole
// items, a test may add records that point anywhere and data that no record
// points at, to build damaged archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morn {

using Bytes = std::vector<uint8_t>;

class PictArchiveWriter {
public:
    PictArchiveWriter();
    // A record for the item, which goes at the end of the data.
    void add(uint32_t pictId, const Bytes& item);
    // A record that points where it likes; `item`, if any, goes at the end
    // of the data as it is.
    void addRecord(uint32_t pictId, uint32_t dataOffset, uint32_t storedSize, const Bytes& item = {});
    // Where the next item would go, counted after the data file's header.
    uint32_t dataOffset() const;
    const Bytes& indexBytes() const { return index_; }
    const Bytes& dataBytes() const { return data_; }
    // Writes both files into `dir`, "pict.idx" followed by `indexTail`.
    bool write(const std::string& dir, const Bytes& indexTail = {}) const;

private:
    Bytes index_;
    Bytes data_;
};

class ItemArchiveWriter {
public:
    // A record for the item, which goes at the end of the data.
    void add(const Bytes& item);
    // A record that points where it likes.
    void addRecord(uint32_t itemOffset, uint32_t storedSize);
    // Bytes at the end of the data that no record is made for.
    void addData(const Bytes& bytes);
    const Bytes& locationBytes() const { return locations_; }
    const Bytes& dataBytes() const { return data_; }
    // Writes both files into `dir`, "itemloc.dat" followed by `locationTail`.
    bool write(const std::string& dir, const Bytes& locationTail = {}) const;

private:
    Bytes locations_;
    Bytes data_;
};

// A whole file; false when it could not be written.
bool writeFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace morn
