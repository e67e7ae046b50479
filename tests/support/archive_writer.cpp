/*
 * Gathers an archive in two memory buffers, one of fixed-size records and one of item bytes, and
 * puts them on disk as a pair of files on write(). Picture records are 12 bytes, little-endian,
 * with offsets counted after the data header; item records are 16 bytes, big-endian, with offsets
 * from the start of the data. In both, add() takes the offset from the data's size before the item
 * is appended, so that order must stay.
 */
#include "archive_writer.h"

#include <fstream>

#include "byte_order.h"

namespace morn {

namespace {

// The 8-byte headers of "pict.idx" and "pict.dat"; nothing reads them.
const Bytes kPictIndexHeader = {'P', 'I', 'C', 'T', 'I', 'D', 'X', 0};
const Bytes kPictDataHeader = {'P', 'I', 'C', 'T', 'D', 'A', 'T', 0};

// The pointer is taken after the resize, which may move the buffer.
void appendLittleEndian32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    writeLittleEndian32(out.data() + out.size() - 4, value);
}

void appendBigEndian32(Bytes& out, uint32_t value) {
    out.resize(out.size() + 4);
    writeBigEndian32(out.data() + out.size() - 4, value);
}

void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Bytes joined(const Bytes& first, const Bytes& second) {
    Bytes all = first;
    append(all, second);
    return all;
}

}  // namespace

PictArchiveWriter::PictArchiveWriter() : index_(kPictIndexHeader), data_(kPictDataHeader) {}

void PictArchiveWriter::add(uint32_t pictId, const Bytes& item) {
    // The first item gets offset 0, and the second the first one's size.
    addRecord(pictId, dataOffset(), static_cast<uint32_t>(item.size()), item);
}

void PictArchiveWriter::addRecord(uint32_t pictId, uint32_t dataOffset, uint32_t storedSize,
                                  const Bytes& item) {
    appendLittleEndian32(index_, pictId);
    appendLittleEndian32(index_, dataOffset);
    appendLittleEndian32(index_, storedSize);
    append(data_, item);
}

uint32_t PictArchiveWriter::dataOffset() const {
    // data_ starts out as the header and only grows, so the subtraction cannot go below zero.
    return static_cast<uint32_t>(data_.size() - kPictDataHeader.size());
}

// The tail is joined to a copy, so the writer is unchanged and can add more and write again. The
// data file is not attempted when the index fails.
bool PictArchiveWriter::write(const std::string& dir, const Bytes& indexTail) const {
    return writeFileBytes(dir + "/pict.idx", joined(index_, indexTail)) &&
           writeFileBytes(dir + "/pict.dat", data_);
}

void ItemArchiveWriter::add(const Bytes& item) {
    addRecord(static_cast<uint32_t>(data_.size()), static_cast<uint32_t>(item.size()));
    addData(item);
}

// The number is the count of records before this one, as each takes 16 bytes: with 32 bytes
// present, the new record is number 2.
void ItemArchiveWriter::addRecord(uint32_t itemOffset, uint32_t storedSize) {
    // The last 8 bytes are not read: the record's number, then zero.
    uint32_t number = static_cast<uint32_t>(locations_.size() / 16);
    appendBigEndian32(locations_, itemOffset);
    appendBigEndian32(locations_, storedSize);
    appendBigEndian32(locations_, number);
    appendBigEndian32(locations_, 0);
}

void ItemArchiveWriter::addData(const Bytes& bytes) { append(data_, bytes); }

bool ItemArchiveWriter::write(const std::string& dir, const Bytes& locationTail) const {
    return writeFileBytes(dir + "/itemloc.dat", joined(locations_, locationTail)) &&
           writeFileBytes(dir + "/item.dat", data_);
}

bool writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush pushes out buffered bytes so that a late write error still counts. A file that did
    // not open has already put the stream in a failed state, which ends here as false too.
    return static_cast<bool>(out.flush());
}

}  // namespace morn
