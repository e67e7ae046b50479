// A picture archive into pictures/<its directory>/: every picture under the
// name and with the bytes pixmorn gives it, an SVG beside every EMF picture
// where it converts, a thumbnail of every JPEG (thumbnails/<name>.jpg) and
// the pages that show them (picture_pages.h).
//
// Unlike pixmorn, which stops at the first picture it cannot select, the
// export runs to the end of "pict.idx" and reports each picture that
// cannot be read or decoded whole; such a picture leaves no file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "file_io.h"
#include "lz_decoder.h"
#include "ordered_pipeline.h"
#include "output_buffer.h"
#include "output_tree.h"
#include "pict_dictionary.h"
#include "picture_index.h"
#include "picture_pages.h"
#include "rescue.h"
#include "svg.h"
#include "thumbnail.h"

namespace morn::all {

namespace {

// Receives the decoded picture: into the file, and into `copy` while the
// picture fits in memory, for its SVG or thumbnail.
struct PictureSink {
    OutputBuffer* file;
    std::vector<uint8_t>* copy;
};

void pictureBytes(void* context, const uint8_t* bytes, size_t count) {
    PictureSink& sink = *static_cast<PictureSink*>(context);
    sink.file->write(bytes, count);
    if (sink.copy == nullptr) return;
    if (sink.copy->size() + count > kMaxItemInMemory) {
        sink.copy->clear();
        sink.copy->shrink_to_fit();
        sink.copy = nullptr;
        return;
    }
    sink.copy->insert(sink.copy->end(), bytes, bytes + count);
}

void pictureByte(void* context, uint8_t byte) { pictureBytes(context, &byte, 1); }

struct PreparedPicture : PipelineItem {
    std::string name;  // empty when the picture has no file
    StagedFile picture;
    StagedFile svg;
    StagedFile thumbnail;
    uint64_t bytes = 0;
    uint64_t svgBytes = 0;
    uint64_t thumbnailBytes = 0;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    std::string failure;     // why the picture was not exported
    std::string svgFailure;  // why it has no SVG
    IoError writeFailure;
};

// One thread's decoder and picture buffers.
struct PictureWorker {
    PictureWorker() { decoder.settings = DecoderSettings{kPictureWindow, ByteSink{}, nullptr}; }

    Decoder decoder;
    OutputBuffer output;
    std::vector<uint8_t> copy;
};

// Each picture is read and decoded on a worker thread, then moved into
// place and counted in index order.
class PictureExport : public ExportPipeline<PreparedPicture, PictureWorker> {
public:
    // `thumbnailDirectory` is -1 when no thumbnails are made.
    PictureExport(Rescue& rescue, const FoundArchive& archive, const FileRegion& indexFile,
                  const FileRegion& dataFile, int outputDirectory, int thumbnailDirectory,
                  std::string outputPath)
        : ExportPipeline(rescue),
          archive_(archive),
          index_(indexFile),
          data_(dataFile),
          outputDirectory_(outputDirectory),
          thumbnailDirectory_(thumbnailDirectory),
          outputPath_(std::move(outputPath)) {}

    bool settleItem(PreparedPicture& slot) override {
        const size_t index = static_cast<size_t>(slot.number);
        std::string what = label(index);
        if (!slot.failure.empty()) {
            rescue_.report.failed(what, slot.failure);
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        if (!slot.picture.moveIntoPlace(slot.writeFailure)) {
            rescue_.report.failed(what, slot.writeFailure.message());
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        rescue_.fileWritten(joinPath(outputPath_, slot.name), slot.bytes);
        bool isJpeg = slot.name.size() > 4 && slot.name.compare(slot.name.size() - 4, 4, ".jpg") == 0;
        ++(isJpeg ? jpegs_ : emfs_);
        std::string svgName;
        if (slot.svg.staged()) {
            IoError failure;
            if (slot.svg.moveIntoPlace(failure)) {
                svgName = slot.svg.finalName();
                rescue_.fileWritten(joinPath(outputPath_, svgName), slot.svgBytes);
                ++svgs_;
            } else {
                rescue_.report.withoutSvg.push_back(what + ": " + failure.message());
                if (rescue_.report.stopOn(failure)) return false;
            }
        } else if (!slot.svgFailure.empty()) {
            rescue_.report.withoutSvg.push_back(what + ": " + slot.svgFailure);
        }
        ShownPicture shown{slot.name, svgName, "", 0, 0};
        if (slot.thumbnail.staged()) {
            IoError failure;
            std::string thumbnailPath = std::string(kThumbnailDirectory) + "/" + slot.thumbnail.finalName();
            if (slot.thumbnail.moveIntoPlace(failure)) {
                rescue_.fileWritten(joinPath(outputPath_, thumbnailPath), slot.thumbnailBytes);
                shown.thumbnail = thumbnailPath;
                shown.thumbnailWidth = slot.thumbnailWidth;
                shown.thumbnailHeight = slot.thumbnailHeight;
            } else if (rescue_.report.stopOn(failure)) {
                return false;
            }
        }
        // A later picture of the same name replaced the earlier one.
        for (ShownPicture& earlier : shown_) {
            if (earlier.name == slot.name) {
                earlier = shown;
                return true;
            }
        }
        shown_.push_back(shown);
        return true;
    }

    size_t failed() const { return failed_; }
    size_t jpegs() const { return jpegs_; }
    size_t emfs() const { return emfs_; }
    size_t svgs() const { return svgs_; }
    const std::vector<ShownPicture>& shown() const { return shown_; }

private:
    std::string label(size_t index) const {
        return "picture " + std::to_string(index) + " of " + joinPath(archive_.directory, archive_.indexName);
    }

    void prepareItem(PictureWorker& worker, PreparedPicture& slot) override {
        PictureRecord record;
        if (!readPictureRecord(index_, static_cast<uint64_t>(slot.number), record)) {
            slot.failure = "its index record cannot be read";
            return;
        }
        if (!data_.isOpen()) {
            slot.failure = "cannot open " + archive_.dataName;
            return;
        }
        // Another round only when the disk filled and old files made room.
        int decoded = 0;
        bool wantSvg = false;
        bool wantThumbnail = false;
        PictureSink sink{};
        for (;;) {
            BitReader& reader = worker.decoder.reader;
            int32_t decodedLength =
                startItem(reader, ItemSource::inFile(data_, record.itemPosition()), record.storedSize);
            if (decodedLength < 0) {
                slot.failure = "its item lies outside " + archive_.dataName + " or its header is damaged";
                return;
            }
            const char* extension =
                pictureExtension(reader.block + kItemHeaderSize, reader.blockLength - kItemHeaderSize);
            slot.name = pictureFileName(record, extension);
            wantSvg = rescue_.svg && svgAvailable() && extension[1] == 'e';
            wantThumbnail = thumbnailDirectory_ >= 0 && extension[1] == 'j';
            hufInitTree(worker.decoder.tree);
            if (!slot.picture.create(outputDirectory_, slot.name, slot.writeFailure,
                                     Staging::kUnnamedWherePossible)) {
                slot.failure = slot.writeFailure.message();
                return;
            }
            int pictureFile = slot.picture.takeDescriptor();
            worker.output.attach(pictureFile);
            worker.copy.clear();
            bool wantCopy = wantSvg || wantThumbnail;
            sink = PictureSink{&worker.output, wantCopy ? &worker.copy : nullptr};
            worker.decoder.settings.sink = wantCopy ? ByteSink{pictureByte, &sink, nullptr, pictureBytes}
                                                    : ByteSink{pictureByte, &sink, &worker.output};
            decoded = hufDecode(worker.decoder, decodedLength);
            struct stat written;
            if (worker.output.flush() && ::fstat(pictureFile, &written) == 0) {
                slot.bytes = static_cast<uint64_t>(written.st_size);
            }
            // The buffer keeps its first error, from a write or from the close.
            if (worker.output.close()) break;
            slot.writeFailure = IoError{worker.output.errorNumber(), "cannot write", slot.name};
            if (slot.writeFailure.isFullDisk() && slot.picture.makeRoom()) continue;
            slot.failure = slot.writeFailure.message();
            slot.picture.discard();
            return;
        }
        if (decoded < 0) {
            slot.failure = "its bit stream ends early";
            slot.picture.discard();
            return;
        }
        slot.picture.markWhole();
        if (wantSvg) makeSvg(worker, slot, sink.copy != nullptr);
        if (wantThumbnail && sink.copy != nullptr) makeThumbnail(worker, slot);
    }

    // A picture that gets no thumbnail is shown by itself on the gallery
    // page, so a failure here is no loss worth a line of the report.
    void makeThumbnail(PictureWorker& worker, PreparedPicture& slot) {
        std::vector<uint8_t> thumbnail;
        std::string reason;
        if (!makeJpegThumbnail(worker.copy.data(), worker.copy.size(), kThumbnailSide, thumbnail, reason) ||
            !jpegSize(thumbnail.data(), thumbnail.size(), slot.thumbnailWidth, slot.thumbnailHeight)) {
            return;
        }
        IoError failure;
        if (!slot.thumbnail.create(thumbnailDirectory_, slot.name, failure, Staging::kUnnamedWherePossible) ||
            !slot.thumbnail.write(thumbnail.data(), thumbnail.size(), failure) ||
            !slot.thumbnail.close(failure)) {
            slot.thumbnail.discard();
            return;
        }
        slot.thumbnailBytes = thumbnail.size();
    }

    void makeSvg(PictureWorker& worker, PreparedPicture& slot, bool inMemory) {
        if (!inMemory) {
            slot.svgFailure = "picture too large to convert";
            return;
        }
        std::string svg;
        if (!convertEmfToSvg(worker.copy.data(), worker.copy.size(), svg, slot.svgFailure)) return;
        std::string svgName = slot.name.substr(0, slot.name.size() - 4) + ".svg";
        IoError failure;
        if (!slot.svg.create(outputDirectory_, svgName, failure, Staging::kUnnamedWherePossible) ||
            !slot.svg.write(svg.data(), svg.size(), failure) || !slot.svg.close(failure)) {
            slot.svg.discard();
            slot.svgFailure = failure.message();
            return;
        }
        slot.svgBytes = svg.size();
    }

    const FoundArchive& archive_;
    FileRegion index_;
    FileRegion data_;  // no descriptor when the data file cannot be opened
    int outputDirectory_;
    int thumbnailDirectory_;
    std::string outputPath_;
    std::vector<ShownPicture> shown_;
    size_t failed_ = 0;
    size_t jpegs_ = 0;
    size_t emfs_ = 0;
    size_t svgs_ = 0;
};

void writePicturePages(Rescue& rescue, const FoundArchive& archive, int outputDirectory,
                       const std::string& outputPath, const std::vector<ShownPicture>& shown) {
    IoError failure;
    FileDescriptor viewDirectory;
    if (!shown.empty() && rescue.html) {
        viewDirectory = openSubdirectory(outputDirectory, kViewDirectory, failure);
        if (!viewDirectory.isOpen()) {
            rescue.report.failedToWrite(joinPath(outputPath, kViewDirectory), failure);
            return;
        }
    }
    const std::string viewPrefix = std::string(kViewDirectory) + "/";
    bool galleryWritten = false;
    for (const PicturePage& page : picturePages(archive.directory, shown, rootPrefixOf(outputPath))) {
        bool inView = page.path.compare(0, viewPrefix.size(), viewPrefix) == 0;
        int directory = inView ? viewDirectory.get() : outputDirectory;
        std::string name = inView ? page.path.substr(viewPrefix.size()) : page.path;
        std::string path = joinPath(outputPath, page.path);
        if (!deliverPage(rescue, directory, name, path, page.html, path, failure)) {
            rescue.report.failed(path, failure.message());
            if (rescue.report.stopOn(failure)) return;
            continue;
        }
        galleryWritten = galleryWritten || page.path == galleryPageName(0);
    }
    if (galleryWritten)
        rescue.pictures.push_back(
            {archive.directory, joinPath(outputPath, galleryPageName(0)), shown.size()});
}

}  // namespace

std::string rootPrefixOf(const std::string& directory) {
    std::string prefix;
    size_t start = 0;
    while (start < directory.size()) {
        size_t slash = directory.find('/', start);
        if (slash == std::string::npos) slash = directory.size();
        if (slash > start) prefix += "../";
        start = slash + 1;
    }
    return prefix;
}

void exportPictureArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath) {
    std::string where = archive.directory.empty() ? "." : archive.directory;
    std::string indexPath = joinPath(archive.directory, archive.indexName);
    SourceFile indexFile = rescue.source->open(archive.directory, archive.indexName);
    if (!indexFile.isOpen()) {
        rescue.report.failed(indexPath, "cannot be opened");
        return;
    }
    size_t count = static_cast<size_t>(pictureRecordCount(indexFile.region.currentLength()));
    rescue.report.found.push_back("picture archive " + where + " (" + archive.indexName + ", " +
                                  archive.dataName + "): " + std::to_string(count) + " pictures");
    IoError failure;
    FileDescriptor outputDirectory(openSubdirectory(rescue.outputRoot, outputPath, failure));
    if (!outputDirectory.isOpen()) {
        rescue.report.failedToWrite(outputPath, failure);
        return;
    }
    // Items are read by position, so every thread reads through this one
    // file.
    SourceFile dataFile = rescue.source->open(archive.directory, archive.dataName);
    // Without a directory for them, the gallery shows the pictures
    // themselves.
    FileDescriptor thumbnailDirectory;
    if (rescue.html && thumbnailsAvailable()) {
        thumbnailDirectory = openSubdirectory(outputDirectory.get(), kThumbnailDirectory, failure);
        if (!thumbnailDirectory.isOpen())
            rescue.report.failedToWrite(joinPath(outputPath, kThumbnailDirectory), failure);
    }
    PictureExport work(rescue, archive, indexFile.region, dataFile.region, outputDirectory.get(),
                       thumbnailDirectory.isOpen() ? thumbnailDirectory.get() : -1, outputPath);
    runOrderedPipeline(work, rescue.threads, static_cast<int64_t>(count));
    std::string line = "pictures of " + where + ": " + std::to_string(work.jpegs()) + " JPEG, " +
                       std::to_string(work.emfs()) + " EMF, " + std::to_string(work.svgs()) + " SVG into " +
                       outputPath + "/; " + std::to_string(work.failed()) + " failed";
    rescue.report.written.push_back(line);
    if (makesPages(rescue) && !rescue.report.stopped)
        writePicturePages(rescue, archive, outputDirectory.get(), outputPath, work.shown());
}

}  // namespace morn::all
