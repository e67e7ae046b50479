/*
 * Reads index records by position and decodes their fields, then builds a picture's output name
 * from the stored id and an extension chosen by its stream's first bytes.
 */
#include "picture_index.h"

#include <cstdio>

#include "byte_order.h"

namespace morn {

uint64_t pictureRecordCount(uint64_t indexLength) {
    // Without this check the unsigned subtraction would wrap for an index shorter than its header.
    if (indexLength < kPictIndexHeaderSize) return 0;
    return (indexLength - kPictIndexHeaderSize) / kPictRecordSize;
}

bool readPictureRecord(const FileRegion& index, uint64_t n, PictureRecord& record) {
    uint8_t bytes[kPictRecordSize];
    uint64_t position = kPictIndexHeaderSize + uint64_t{kPictRecordSize} * n;
    if (index.readAt(position, bytes, kPictRecordSize) < kPictRecordSize) return false;
    for (int byte = 0; byte < 4; ++byte) record.id[byte] = bytes[byte];
    record.dataOffset = readLittleEndian32(bytes + 4);
    record.storedSize = readLittleEndian32(bytes + 8);
    return true;
}

const char* pictureExtension(const uint8_t* stream, int available) {
    if (available >= 2 && (stream[0] == 0x95 || stream[0] == 0x97) && stream[1] == 0x82) return ".jpg";
    return ".emf";
}

std::string pictureFileName(const PictureRecord& record, const char* extension) {
    // Eight digits and the terminator fit; id bytes 03 00 2b 1a print as 1a2b0003.
    char name[16];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x", record.id[3], record.id[2], record.id[1],
                  record.id[0]);
    return std::string(name) + extension;
}

}  // namespace morn
