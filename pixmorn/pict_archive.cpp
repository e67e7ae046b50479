#include "pict_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

namespace {

int createOutput(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Starts the reader on the item at the data file's position and names the
// output after its kind; the decoded length, or -1.
int startPicture(PictArchive& archive, BitReader& reader, uint32_t itemSize, const char** extension) {
    int32_t decodedLength = startItem(reader, archive.dataFile, itemSize);
    if (decodedLength < 0) return -1;
    *extension = pictureExtension(reader.block + kItemHeaderSize, reader.blockLength - kItemHeaderSize);
    return decodedLength;
}

}  // namespace

const char* pictureExtension(const uint8_t* stream, int available) {
    if (available >= 2 && (stream[0] == 0x95 || stream[0] == 0x97) && stream[1] == 0x82) return ".jpg";
    return ".emf";
}

std::string archiveOutputName(const uint8_t pictId[4], const char* extension) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x", pictId[3], pictId[2], pictId[1], pictId[0]);
    return std::string(name) + extension;
}

std::string fileOutputName(const std::string& path, const char* extension) {
    size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

int dataSetPath(PictArchive& archive, const char* dir) {
    if (dir == nullptr) return -1;
    archive.dirText = dir;
    if (!archive.dirText.empty() && archive.dirText.back() != '/' && archive.dirText.back() != '\\') {
        archive.dirText += '/';
    }
    archive.indexPath = archive.dirText + "pict.idx";
    archive.dataPath = archive.dirText + "pict.dat";
    return 0;
}

void dataSetOutputDir(PictArchive& archive, const std::string& dir) {
    archive.outputDir = dir;
    if (!dir.empty() && dir.back() != '/') archive.outputDir += '/';
}

int dataOpenPict(PictArchive& archive) {
    archive.indexFile = openForReading(archive.indexPath.c_str());
    archive.dataFile = openForReading(archive.dataPath.c_str());
    if (archive.indexFile.isOpen() && archive.dataFile.isOpen()) return 0;
    archive.indexFile.reset();
    archive.dataFile.reset();
    return -1;
}

uint64_t dataPictureCount(const PictArchive& archive) {
    struct stat index;
    if (!archive.indexFile.isOpen() || ::fstat(archive.indexFile.get(), &index) != 0) return 0;
    if (index.st_size < kPictIndexHeaderSize) return 0;
    return static_cast<uint64_t>(index.st_size - kPictIndexHeaderSize) / kPictRecordSize;
}

int dataSeekPict(PictArchive& archive, int n, uint8_t record[kPictRecordSize], uint32_t* itemSize) {
    if (n < 0 || !archive.indexFile.isOpen() || !archive.dataFile.isOpen()) return -1;
    off_t recordPos = kPictIndexHeaderSize + static_cast<off_t>(kPictRecordSize) * n;
    if (::lseek(archive.indexFile.get(), recordPos, SEEK_SET) < 0) return -1;
    if (readFully(archive.indexFile.get(), record, kPictRecordSize) < kPictRecordSize) return -1;
    uint32_t dataOffset = readLittleEndian32(record + 4);
    *itemSize = readLittleEndian32(record + 8);

    off_t itemPos = static_cast<off_t>(dataOffset) + kPictDataHeaderSize;
    if (::lseek(archive.dataFile.get(), itemPos, SEEK_SET) < 0) return -1;
    return 0;
}

int dataCreateOutput(PictArchive& archive, const std::string& name, OutputBuffer& console) {
    archive.outputName = name;
    int output = createOutput(archive.outputName);
    if (output < 0) return -1;
    archive.outputFile.attach(output);
    console.printf("%s\n", archive.outputName.c_str());
    return 0;
}

int dataSelectPict(PictArchive& archive, BitReader& reader, int n, OutputBuffer& console) {
    uint8_t record[kPictRecordSize];
    uint32_t itemSize = 0;
    if (dataSeekPict(archive, n, record, &itemSize) < 0) return -1;
    const char* extension = nullptr;
    int decodedLength = startPicture(archive, reader, itemSize, &extension);
    if (decodedLength < 0) return -1;
    if (dataCreateOutput(archive, archive.outputDir + archiveOutputName(record, extension), console) < 0)
        return -1;
    return decodedLength;
}

int dataOpenFile(PictArchive& archive, BitReader& reader, const char* path) {
    archive.dataFile = openForReading(path);
    if (!archive.dataFile.isOpen()) return -1;
    struct stat input;
    if (::fstat(archive.dataFile.get(), &input) != 0) return -1;
    // The item's size is held in 32 bits, as in the archive's records.
    uint32_t itemSize = input.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(input.st_size);
    const char* extension = nullptr;
    int decodedLength = startPicture(archive, reader, itemSize, &extension);
    if (decodedLength < 0) return -1;

    archive.outputName = fileOutputName(path, extension);
    // A JPEG picture stored as pic.jpg would be its own output: creating
    // the output would empty the input before it is read.
    struct stat existing;
    if (::stat(archive.outputName.c_str(), &existing) == 0 && existing.st_dev == input.st_dev &&
        existing.st_ino == input.st_ino) {
        return -1;
    }
    int output = createOutput(archive.outputName);
    if (output < 0) return -1;
    archive.outputFile.attach(output);
    return decodedLength;
}

int dataCloseOutput(PictArchive& archive) {
    if (!archive.outputFile.isOpen()) return 0;
    return archive.outputFile.close() ? 0 : -1;
}

namespace {

// Only called were the decoder to hand over single bytes; it writes into
// the buffer itself.
void pictPutByte(void* context, uint8_t byte) { static_cast<PictArchive*>(context)->outputFile.put(byte); }

}  // namespace

ByteSink pictureSink(PictArchive& archive) { return ByteSink{pictPutByte, &archive, &archive.outputFile}; }

}  // namespace morn
