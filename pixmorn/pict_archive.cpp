/*
 * Turns a directory or a single path into an open data region, starts the bit reader on an item in
 * it and creates the file for the decoded picture. Archive mode calls dataSetPath, then
 * dataOpenPict, then a selection; dataOpenFile does the same work for one picture in a single
 * call. Both selections go through startPicture, because the output's extension depends on the
 * item's first bytes. The PictArchive carries the regions, descriptors and current output from
 * call to call until dataCloseOutput ends the picture.
 */
#include "pict_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "byte_order.h"
#include "file_io.h"

namespace morn {

namespace {

// O_TRUNC empties an existing file at once, so every check on the target has to come before this
// call.
int createOutput(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// Starts the reader on the item at `position` of the data file and names
// the output after its kind; the decoded length, or -1.
int startPicture(PictArchive& archive, BitReader& reader, uint64_t position, uint32_t itemSize,
                 const char** extension) {
    // The reader must be started first: the picture's kind is told from the block it has loaded,
    // past the item header.
    int32_t decodedLength = startItem(reader, ItemSource::inFile(dataRegion(archive), position), itemSize);
    if (decodedLength < 0) return -1;
    *extension = pictureExtension(reader.block + kItemHeaderSize, reader.blockLength - kItemHeaderSize);
    return decodedLength;
}

}  // namespace

// Cuts at the last dot, so "a.b.c" with ".jpg" gives "a.b.jpg"; a path without a dot gets the
// extension appended.
std::string fileOutputName(const std::string& path, const char* extension) {
    size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

bool dataSetPath(PictArchive& archive, const char* dir) {
    if (dir == nullptr) return false;
    archive.onDisc = isDiscPath(dir, archive.disc);
    archive.dirText = dir;
    // An empty directory stays empty and gives plain "pict.idx". A closing backslash counts as a
    // separator: "data\" gives "data\pict.idx", not "data\/pict.idx".
    if (!archive.dirText.empty() && archive.dirText.back() != '/' && archive.dirText.back() != '\\') {
        archive.dirText += '/';
    }
    archive.indexPath = archive.dirText + "pict.idx";
    archive.dataPath = archive.dirText + "pict.dat";
    return true;
}

void dataSetOutputDir(PictArchive& archive, const std::string& dir) {
    archive.outputDir = dir;
    if (!dir.empty() && dir.back() != '/') archive.outputDir += '/';
}

bool dataOpenPict(PictArchive& archive) {
    if (archive.onDisc) {
        if (archive.discs.openFile(onSameDisc(archive.disc, archive.indexPath), archive.index,
                                   archive.problem) &&
            archive.discs.openFile(onSameDisc(archive.disc, archive.dataPath), archive.data,
                                   archive.problem)) {
            return true;
        }
        // The index may have opened before the data file failed; clearing it keeps the promise
        // that failure leaves neither open.
        archive.index = FileRegion{};
        return false;
    }
    if (!openBothForReading(archive.indexPath.c_str(), archive.indexFile, archive.dataPath.c_str(),
                            archive.dataFile)) {
        return false;
    }
    // The regions are built on the descriptors that indexFile and dataFile hold, so those must
    // stay open while pictures are read.
    archive.index = fileToItsEnd(archive.indexFile.get());
    archive.data = fileToItsEnd(archive.dataFile.get());
    return true;
}

uint64_t dataPictureCount(const PictArchive& archive) {
    return pictureRecordCount(archive.index.currentLength());
}

bool dataSeekPict(PictArchive& archive, int n, PictureRecord& record) {
    // A negative number would turn into a huge unsigned one in the cast below. The test on the
    // data region is what makes selections fail after dataCutShort.
    if (n < 0 || !archive.index.isOpen() || !archive.data.isOpen()) return false;
    return readPictureRecord(archive.index, static_cast<uint64_t>(n), record);
}

bool dataCreateOutput(PictArchive& archive, const std::string& name, OutputBuffer& console) {
    archive.outputName = name;
    int output = createOutput(archive.outputName);
    if (output < 0) return false;
    archive.outputFile.attach(output);
    // The name is printed only once the file exists, so a failed creation leaves no line on the
    // console.
    console.printf("%s\n", archive.outputName.c_str());
    return true;
}

int dataSelectPict(PictArchive& archive, BitReader& reader, int n, OutputBuffer& console) {
    PictureRecord record;
    if (!dataSeekPict(archive, n, record)) return -1;
    const char* extension = nullptr;
    int decodedLength = startPicture(archive, reader, record.itemPosition(), record.storedSize, &extension);
    if (decodedLength < 0) return -1;
    // The output comes last: a missing record or an item that cannot be started returns above
    // without creating or emptying a file.
    if (!dataCreateOutput(archive, archive.outputDir + pictureFileName(record, extension), console))
        return -1;
    return decodedLength;
}

int dataOpenFile(PictArchive& archive, BitReader& reader, const char* path) {
    struct stat input;
    bool inputKnown = true;
    uint64_t size = 0;
    std::string named = path;  // what the output is named after
    DiscPath where;
    if (isDiscPath(path, where)) {
        // On success `named` holds the name to derive the output from, in place of the
        // "IMAGE:PATH" argument.
        if (!archive.discs.openFile(where, archive.data, archive.problem, nullptr, &named)) return -1;
        size = archive.data.length;
        // The input to keep from being overwritten is the image itself.
        inputKnown = archive.data.descriptor >= 0 && ::fstat(archive.data.descriptor, &input) == 0;
    } else {
        archive.dataFile = openForReading(path);
        if (!archive.dataFile.isOpen()) return -1;
        if (::fstat(archive.dataFile.get(), &input) != 0) return -1;
        archive.data = fileToItsEnd(archive.dataFile.get());
        size = static_cast<uint64_t>(input.st_size);
    }
    // The item's size is held in 32 bits, as in the archive's records.
    uint32_t itemSize = size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    const char* extension = nullptr;
    int decodedLength = startPicture(archive, reader, 0, itemSize, &extension);
    if (decodedLength < 0) return -1;

    archive.outputName = fileOutputName(named, extension);
    // A JPEG picture stored as pic.jpg would be its own output: creating
    // the output would empty the input before it is read.
    struct stat existing;
    // Device and inode are compared rather than names, so links and other spellings of the input's
    // path are caught too. inputKnown is tested before `input` is used, since a failed fstat
    // leaves it unset.
    if (::stat(archive.outputName.c_str(), &existing) == 0 && inputKnown && existing.st_dev == input.st_dev &&
        existing.st_ino == input.st_ino) {
        return -1;
    }
    int output = createOutput(archive.outputName);
    if (output < 0) return -1;
    archive.outputFile.attach(output);
    return decodedLength;
}

bool dataCloseOutput(PictArchive& archive) {
    // Closing with no picture open counts as success.
    if (!archive.outputFile.isOpen()) return true;
    return archive.outputFile.close() ? true : false;
}

namespace {

// Only called were the decoder to hand over single bytes; it writes into
// the buffer itself.
void pictPutByte(void* context, uint8_t byte) { static_cast<PictArchive*>(context)->outputFile.put(byte); }

}  // namespace

// The sink points into the archive, so the archive must outlive it and stay at the same address.
ByteSink pictureSink(PictArchive& archive) { return ByteSink{pictPutByte, &archive, &archive.outputFile}; }

}  // namespace morn
