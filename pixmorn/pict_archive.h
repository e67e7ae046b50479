// The picture archive: "pict.idx" and "pict.dat" of one directory, or one
// separately stored compressed picture.
//
// "pict.idx" has an 8-byte header the extractor never reads, then one
// 12-byte record per picture, all little-endian: the picture id, the
// offset of its item in "pict.dat" (counted after that file's own 8-byte
// header) and the item's stored size. No count is stored: the records run
// to the end of the file. Each picture is written to the output directory
// (the current one unless -o names another) as its id in eight lowercase
// hex digits plus ".jpg" or ".emf", decided by the first two bytes of the
// compressed stream.
//
// The operations are named as the messages of a failed run print them
// ("pixmorn: dataSelectPict() failed", "litmorn: itemSelect() failed"):
// those messages are what users and their scripts know of the programs, so
// the functions keep the names, unlike as they read beside the rest of the
// code. The files close when the archive goes; no close call is needed on
// any way out.
#pragma once

#include <cstdint>
#include <string>

#include "bit_reader.h"
#include "file_io.h"
#include "lz_decoder.h"
#include "output_buffer.h"

namespace morn {

struct PictArchive {
    std::string dirText;
    std::string indexPath;
    std::string dataPath;
    std::string outputDir;  // empty, or ending in a separator: prefix of the archive's output names
    FileDescriptor indexFile;
    FileDescriptor dataFile;  // in file mode the picture file; the bit reader shares it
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
// Where archive mode writes its pictures; the current directory by default.
void dataSetOutputDir(PictArchive& archive, const std::string& dir);
int dataOpenPict(PictArchive& archive);
// How many records the open index holds (the whole-archive run may stop
// before the last of them).
uint64_t dataPictureCount(const PictArchive& archive);
// Positions the reader on picture n, creates its output file and prints
// its name on `console`; the picture's decoded length, or -1.
int dataSelectPict(PictArchive& archive, BitReader& reader, int n, OutputBuffer& console);
int dataOpenFile(PictArchive& archive, BitReader& reader, const char* path);
// The two halves of a selection, for pictures read ahead: the record of
// picture n (its pictId and itemSize) with the data file positioned at its
// item, 0 or -1; then the picture's output file, created and named on
// `console`, 0 or -1.
int dataSeekPict(PictArchive& archive, int n, uint8_t record[kPictRecordSize], uint32_t* itemSize);
int dataCreateOutput(PictArchive& archive, const std::string& name, OutputBuffer& console);
// Closes the current picture; -1 when any of its bytes could not be written.
int dataCloseOutput(PictArchive& archive);

// The decoder's byte sink for pictures, as pixmorn, its tests and the fuzz
// targets use it: bytes go straight into the archive's current picture.
ByteSink pictureSink(PictArchive& archive);

}  // namespace morn
