// A picture archive into pictures/<its directory>/: every picture under the
// name and with the bytes pixmorn gives it, an SVG beside every EMF picture
// where it converts, a thumbnail of every JPEG (thumbnails/<name>.jpg) and
// the pages that show them (picture_pages.h), all handed to the sink.
//
// A picture goes to the book from memory, decoded whole, unless it is
// larger than kMaxItemInMemory: then it is written as it is decoded and
// the book reads it from its file. Pictures whose ids repeat in the index
// share a name, and the later replaces the earlier, so the book takes them
// only once the archive is done.
//
// Unlike pixmorn, which stops at the first picture it cannot select, the
// export runs to the end of "pict.idx" and reports each picture that
// cannot be read or decoded whole; such a picture leaves no file.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "archive_kinds.h"
#include "file_io.h"
#include "lz_decoder.h"
#include "ordered_pipeline.h"
#include "output_buffer.h"
#include "page_paths.h"
#include "pict_dictionary.h"
#include "picture_index.h"
#include "picture_pages.h"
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

// Receives a picture decoded whole into memory.
void keepBytes(void* context, const uint8_t* bytes, size_t count) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

void keepByte(void* context, uint8_t byte) {
    static_cast<std::string*>(context)->push_back(static_cast<char>(byte));
}

constexpr size_t kReserveUpTo = 64u << 10;

struct PreparedPicture : PipelineItem {
    std::string name;  // empty when the picture has no file
    PictureKind kind = PictureKind::kEmf;
    PreparedOutput picture;
    PreparedOutput svg;
    PreparedOutput thumbnail;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    std::string failure;     // why the picture was not exported
    std::string svgFailure;  // why it has no SVG
    // It lies where the data file is cut short: said once for the archive.
    bool pastDataEnd = false;
    IoError writeFailure;
};

// One thread's decoder and picture buffers.
struct PictureWorker {
    PictureWorker() { decoder.settings = DecoderSettings{kPictureWindow, ByteSink{}, nullptr}; }

    Decoder decoder;
    OutputBuffer output;
    std::vector<uint8_t> copy;
    std::string whole;
};

uint32_t idOf(const PictureRecord& record) {
    return uint32_t{record.id[0]} | uint32_t{record.id[1]} << 8 | uint32_t{record.id[2]} << 16 |
           uint32_t{record.id[3]} << 24;
}

// The picture records whose ids come again elsewhere in the index, whose
// files a later picture replaces. The index is read twice rather than its
// ids kept: a damaged one may claim hundreds of millions of records. Empty
// when the run is asked to stop meanwhile.
std::vector<bool> repeatedIds(Rescue& rescue, const FileRegion& index, size_t count) {
    constexpr size_t kRecordsBetweenChecks = 1u << 16;
    std::unordered_map<uint32_t, uint32_t> seen;
    PictureRecord record;
    for (size_t n = 0; n < count; ++n) {
        if (n % kRecordsBetweenChecks == 0 && stopAsked(rescue)) return {};
        if (readPictureRecord(index, n, record)) ++seen[idOf(record)];
    }
    std::vector<bool> repeated(count, false);
    for (size_t n = 0; n < count; ++n) {
        if (n % kRecordsBetweenChecks == 0 && stopAsked(rescue)) return {};
        repeated[n] = readPictureRecord(index, n, record) && seen[idOf(record)] > 1;
    }
    return repeated;
}

// Each picture is read and decoded on a worker thread, then moved into
// place and counted in index order.
class PictureExport : public ExportPipeline<PreparedPicture, PictureWorker> {
public:
    // `thumbnails` is not open when no thumbnails are made.
    PictureExport(Rescue& rescue, const FoundArchive& archive, const FileRegion& indexFile,
                  const SourceFile& dataFile, const OutputDirectory& pictures,
                  const OutputDirectory& thumbnails, std::vector<bool> repeated)
        : ExportPipeline(rescue),
          archive_(archive),
          index_(indexFile),
          data_(dataFile.region),
          dataCutShort_(dataFile.cutShort()),
          pictures_(pictures),
          thumbnails_(thumbnails),
          repeated_(std::move(repeated)) {}

    bool settleItem(PreparedPicture& slot) override {
        const size_t index = static_cast<size_t>(slot.number);
        std::string what = label(index);
        if (slot.pastDataEnd) {
            ++pastDataEnd_;
            ++failed_;
            return true;
        }
        if (!slot.failure.empty()) {
            rescue_.report.failed(what, slot.failure);
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        OutputSink& sink = *rescue_.sink;
        if (!sink.settle(slot.picture, slot.writeFailure)) {
            rescue_.report.failed(what, slot.writeFailure.message());
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        ++(slot.kind == PictureKind::kJpeg ? jpegs_ : emfs_);
        std::string svgName;
        if (slot.svg.ready) {
            IoError failure;
            if (sink.settle(slot.svg, failure)) {
                svgName = svgNameOf(slot.name);
                ++svgs_;
            } else {
                rescue_.report.withoutSvg.add(what + ": " + failure.message());
                if (rescue_.report.stopOn(failure)) return false;
            }
        } else if (!slot.svgFailure.empty()) {
            rescue_.report.withoutSvg.add(what + ": " + slot.svgFailure);
        }
        ShownPicture shown{slot.name, slot.kind, svgName, "", 0, 0};
        if (slot.thumbnail.ready) {
            IoError failure;
            if (sink.settle(slot.thumbnail, failure)) {
                shown.thumbnail = thumbnailPathOf(slot.name);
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
    size_t pastDataEnd() const { return pastDataEnd_; }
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
        if (dataCutShort_ && record.itemPosition() >= data_.length) {
            slot.pastDataEnd = true;
            return;
        }
        const Replacement replacement = !repeated_.empty() && repeated_[static_cast<size_t>(slot.number)]
                                            ? Replacement::kMayBeReplaced
                                            : Replacement::kFinal;
        slot.picture.replacement = slot.svg.replacement = slot.thumbnail.replacement = replacement;
        OutputSink& sink = *rescue_.sink;
        // Another round only when the disk filled and old files made room.
        int decoded = 0;
        bool wantSvg = false;
        bool wantThumbnail = false;
        bool inMemory = false;
        PictureSink tee{};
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
            slot.kind = extension[1] == 'j' ? PictureKind::kJpeg : PictureKind::kEmf;
            wantSvg = rescue_.options.svg && svgAvailable() && slot.kind == PictureKind::kEmf;
            wantThumbnail = thumbnails_.isOpen() && slot.kind == PictureKind::kJpeg;
            hufInitTree(worker.decoder.tree);
            if (!sink.beginStreamed(pictures_, slot.name, OutputRole::kPicture, slot.picture,
                                    slot.writeFailure)) {
                slot.failure = slot.writeFailure.message();
                return;
            }
            inMemory = sink.wantsBytes(OutputRole::kPicture) &&
                       (sink.inMemory() || static_cast<size_t>(decodedLength) <= kMaxItemInMemory);
            if (inMemory) {
                decoded = decodeWhole(worker, decodedLength);
                break;
            }
            int pictureFile = slot.picture.file.takeDescriptor();
            worker.output.attach(pictureFile);
            worker.output.onFullDisk([](void* file) { return static_cast<StagedFile*>(file)->makeRoom(); },
                                     &slot.picture.file);
            worker.copy.clear();
            bool wantCopy = wantSvg || wantThumbnail;
            tee = PictureSink{&worker.output, wantCopy ? &worker.copy : nullptr};
            worker.decoder.settings.sink = wantCopy ? ByteSink{pictureByte, &tee, nullptr, pictureBytes}
                                                    : ByteSink{pictureByte, &tee, &worker.output};
            decoded = hufDecode(worker.decoder, decodedLength);
            uint64_t size = 0;
            struct stat written;
            if (worker.output.flush() && ::fstat(pictureFile, &written) == 0) {
                size = static_cast<uint64_t>(written.st_size);
            }
            // The buffer keeps its first error, from a write or from the close.
            if (worker.output.close()) {
                sink.streamed(slot.picture, size);
                break;
            }
            slot.writeFailure = IoError{worker.output.errorNumber(), "cannot write", slot.name};
            if (slot.writeFailure.isFullDisk() && slot.picture.file.makeRoom()) continue;
            slot.failure = slot.writeFailure.message();
            slot.picture.discard();
            return;
        }
        if (decoded < 0) {
            slot.failure = "its bit stream ends early";
            slot.picture.discard();
            return;
        }
        const uint8_t* copy = nullptr;
        size_t copySize = 0;
        if (inMemory) {
            // As the streamed picture's copy, no larger than kMaxItemInMemory.
            if (worker.whole.size() <= kMaxItemInMemory) {
                copy = reinterpret_cast<const uint8_t*>(worker.whole.data());
                copySize = worker.whole.size();
            }
        } else if (tee.copy != nullptr) {
            copy = worker.copy.data();
            copySize = worker.copy.size();
        }
        if (wantSvg) makeSvg(slot, copy, copySize);
        if (wantThumbnail && copy != nullptr) makeThumbnail(slot, copy, copySize);
        if (inMemory && !sink.finishWhole(slot.picture, std::move(worker.whole), slot.writeFailure)) {
            slot.failure = slot.writeFailure.message();
            slot.svg.discard();
            slot.thumbnail.discard();
        }
    }

    // The picture decoded into memory, as the book or the memory form wants it.
    // The length a header claims is reserved only up to a bound: what a
    // damaged one claims need not be there.
    static int decodeWhole(PictureWorker& worker, int32_t decodedLength) {
        worker.whole.clear();
        worker.whole.reserve(std::min<size_t>(static_cast<size_t>(decodedLength), kReserveUpTo) + 64);
        worker.decoder.settings.sink = ByteSink{keepByte, &worker.whole, nullptr, keepBytes};
        return hufDecode(worker.decoder, decodedLength);
    }

    // A picture that gets no thumbnail is shown by itself on the gallery
    // page, so a failure here is no loss worth a line of the report.
    void makeThumbnail(PreparedPicture& slot, const uint8_t* picture, size_t size) {
        std::vector<uint8_t> thumbnail;
        std::string reason;
        if (!makeJpegThumbnail(picture, size, kThumbnailSide, thumbnail, reason) ||
            !jpegSize(thumbnail.data(), thumbnail.size(), slot.thumbnailWidth, slot.thumbnailHeight)) {
            return;
        }
        IoError failure;
        if (!rescue_.sink->prepare(thumbnails_, slot.name, OutputRole::kPicture,
                                   std::string(thumbnail.begin(), thumbnail.end()), slot.thumbnail, failure))
            slot.thumbnail.discard();
    }

    void makeSvg(PreparedPicture& slot, const uint8_t* picture, size_t size) {
        if (picture == nullptr) {
            slot.svgFailure = "picture too large to convert";
            return;
        }
        std::string svg;
        if (!convertEmfToSvg(picture, size, svg, slot.svgFailure)) return;
        IoError failure;
        if (!rescue_.sink->prepare(pictures_, svgNameOf(slot.name), OutputRole::kPicture, std::move(svg),
                                   slot.svg, failure)) {
            slot.svg.discard();
            slot.svgFailure = failure.message();
        }
    }

    const FoundArchive& archive_;
    FileRegion index_;
    FileRegion data_;    // no descriptor when the data file cannot be opened
    bool dataCutShort_;  // the disc holds only part of the data file
    const OutputDirectory& pictures_;
    const OutputDirectory& thumbnails_;
    std::vector<bool> repeated_;  // empty when nothing waits for the archive's end
    std::vector<ShownPicture> shown_;
    size_t failed_ = 0;
    size_t pastDataEnd_ = 0;
    size_t jpegs_ = 0;
    size_t emfs_ = 0;
    size_t svgs_ = 0;
};

// The gallery and picture pages, in the archive's directory `pages`.
void writePicturePages(Rescue& rescue, const FoundArchive& archive, const OutputDirectory& pages,
                       const std::vector<ShownPicture>& shown) {
    IoError failure;
    const std::string& outputPath = pages.path;
    OutputDirectory views;
    if (!shown.empty() && !rescue.sink->openDirectory(joinPath(outputPath, kViewDirectory), OutputRole::kPage,
                                                      views, failure)) {
        rescue.report.failedToWrite(joinPath(outputPath, kViewDirectory), failure);
        return;
    }
    bool galleryWritten = false;
    for (const PicturePage& page : picturePages(archive.directory, shown, rootPrefixOf(outputPath),
                                                interfaceLabels(rescue.options.language))) {
        const bool inView = !page.directory.empty();
        const std::string path = joinPath(inView ? views.path : pages.path, page.name);
        if (!rescue.sink->deliver(inView ? views : pages, page.name, OutputRole::kPage, page.html, failure,
                                  path)) {
            rescue.report.failed(path, failure.message());
            if (rescue.report.stopOn(failure)) return;
            continue;
        }
        galleryWritten = galleryWritten || (!inView && page.name == galleryPageName(0));
    }
    if (galleryWritten)
        rescue.contents.pictures.push_back(
            {archive.directory, joinPath(outputPath, galleryPageName(0)), shown.size()});
}

}  // namespace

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
    OutputSink& sink = *rescue.sink;
    OutputDirectory pictures;
    if (!sink.openDirectory(outputPath, OutputRole::kPicture, pictures, failure)) {
        rescue.report.failedToWrite(outputPath, failure);
        return;
    }
    // Items are read by position, so every thread reads through this one
    // file.
    SourceFile dataFile = rescue.source->open(archive.directory, archive.dataName);
    // Without a directory for them, the gallery shows the pictures
    // themselves.
    OutputDirectory thumbnails;
    if (sink.writesPages() && thumbnailsAvailable() &&
        !sink.openDirectory(joinPath(outputPath, kThumbnailDirectory), OutputRole::kPicture, thumbnails,
                            failure))
        rescue.report.failedToWrite(joinPath(outputPath, kThumbnailDirectory), failure);
    std::vector<bool> repeated;
    if (sink.hasBook()) repeated = repeatedIds(rescue, indexFile.region, count);
    // What the disc's damage took is said once, before the pictures it
    // spared.
    reportCutShort(rescue, indexPath, indexFile);
    PictureExport work(rescue, archive, indexFile.region, dataFile, pictures, thumbnails,
                       std::move(repeated));
    runOrderedPipeline(work, rescue.options.threads, static_cast<int64_t>(count));
    reportCutShort(rescue, joinPath(archive.directory, archive.dataName), dataFile,
                   work.pastDataEnd() == 0
                       ? ""
                       : ", and " + plural(work.pastDataEnd(), "picture lies", "pictures lie") +
                             " in the part that is missing");
    sink.feedReplaceable();
    std::string line = "pictures of " + where + ": " + std::to_string(work.jpegs()) + " JPEG, " +
                       std::to_string(work.emfs()) + " EMF, " + std::to_string(work.svgs()) + " SVG into " +
                       outputPath + "/; " + std::to_string(work.failed()) + " failed";
    rescue.report.written.push_back(line);
    if (sink.makesPages() && !rescue.report.stopped)
        writePicturePages(rescue, archive, pictures, work.shown());
}

}  // namespace morn::all
