// The picture archive's two files: "pict.idx", the index, and "pict.dat",
// the compressed pictures.
//
// "pict.idx" has an 8-byte header nobody reads, then one 12-byte record
// per picture, all little-endian: the picture id, the offset of its item in
// "pict.dat" (counted after that file's own 8-byte header) and the item's
// stored size. No count is stored: the records run to the end of the file,
// and a short last record is no picture. A picture's kind shows in the
// first two bytes of its compressed stream: 95 82 or 97 82 start a JPEG
// picture, anything else an EMF one. Its file is named after its id, in
// eight lowercase hex digits, most significant byte first.
//
// Both files are read by position through a FileRegion, so that they can
// lie in files of their own or inside a disc image; nothing here opens,
// closes, names an output or prints.
#pragma once

#include <cstdint>
#include <string>

#include "file_io.h"

namespace morn {

constexpr int kPictIndexHeaderSize = 8;
constexpr int kPictRecordSize = 12;
constexpr int kPictDataHeaderSize = 8;

struct PictureRecord {
    uint8_t id[4];  // as stored: least significant byte first
    uint32_t dataOffset;
    uint32_t storedSize;

    // Where the picture's item starts in "pict.dat".
    uint64_t itemPosition() const { return uint64_t{dataOffset} + kPictDataHeaderSize; }
};

// How many whole records an index of `indexLength` bytes holds.
uint64_t pictureRecordCount(uint64_t indexLength);

// Reads record `n` of the index; false when the index does not hold it whole.
bool readPictureRecord(const FileRegion& index, uint64_t n, PictureRecord& record);

// ".jpg" when the stream starts 95 82 or 97 82, else ".emf". `available`
// is how many stream bytes the item has; a missing byte matches nothing.
const char* pictureExtension(const uint8_t* stream, int available);

// "1a2b0003.jpg": the picture's file name in an archive's output.
std::string pictureFileName(const PictureRecord& record, const char* extension);

}  // namespace morn
