// The picture archive: "pict.idx" and "pict.dat" of one directory, or one
// separately stored compressed picture.
//
// "pict.idx" has an 8-byte header the extractor never reads, then one
// 12-byte record per picture, all little-endian: the picture id, the
// offset of its item in "pict.dat" (counted after that file's own 8-byte
// header) and the item's stored size. No count is stored: the records run
// to the end of the file. Each picture is written to the current directory
// as its id in eight lowercase hex digits plus ".jpg" or ".emf", decided by
// the first two bytes of the compressed stream.
#pragma once

#include <cstdint>
#include <string>

#include "bit_reader.h"
#include "output_buffer.h"

namespace morn {

struct PictArchive {
    std::string dirText;
    std::string indexPath;
    std::string dataPath;
    int indexFile = -1;
    int dataFile = -1;  // in file mode the picture file; the bit reader shares it
    std::string outputName;
    OutputBuffer outputFile;
};

constexpr int kPictIndexHeaderSize = 8;
constexpr int kPictRecordSize = 12;
constexpr int kPictDataHeaderSize = 8;

// ".jpg" when the stream starts 95 82 or 97 82, else ".emf". `available`
// is how many stream bytes the item has; a missing byte matches nothing.
const char* pictureExtension(const uint8_t* stream, int available);
std::string archiveOutputName(const uint8_t pictId[4], const char* extension);
std::string fileOutputName(const std::string& path, const char* extension);

int dataSetPath(PictArchive& archive, const char* dir);
int dataOpenPict(PictArchive& archive);
// Positions the reader on picture n, creates its output file and prints
// its name on `console`; the picture's decoded length, or -1.
int dataSelectPict(PictArchive& archive, BitReader& reader, int n, OutputBuffer& console);
int dataOpenFile(PictArchive& archive, BitReader& reader, const char* path);
int dataClosePict(PictArchive& archive);
int dataCloseFile(PictArchive& archive);
// Closes the current picture; -1 when any of its bytes could not be written.
int dataCloseOutput(PictArchive& archive);

// The decoder's byte sink for pictures: context is the PictArchive.
void pictPutByte(void* context, uint8_t byte);

}  // namespace morn
