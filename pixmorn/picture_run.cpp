/*
 * Extracts the archive's pictures by one of two routes. The one-thread route selects a picture,
 * decodes it straight into its file and closes it before the next. The other gives a
 * PictureProgram to runOrderedPipeline: read loads a stored item, a PictureDecoder decodes it into
 * memory, and settle creates the file and writes the bytes. Both finish a picture in
 * closeSelectedPicture, which reports progress or records the write error. settle can also ask for
 * the one-thread route, which runAlone provides.
 */
#include "picture_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "item_ahead.h"

namespace morn {

namespace {

// The one-thread step of picture n: selection, decoding, closing.
ItemStep extractPicture(PictureRun& run, int64_t n, PictureRunEnd* end) {
    int decodedLength = dataSelectPict(run.archive, run.decoder.reader, static_cast<int>(n), run.console);
    // `*end` is left alone here, so a failed selection ends the run as kDone, not as an error.
    if (decodedLength < 0) return ItemStep::kStop;
    if (!decodeSelectedPicture(run, decodedLength)) {
        *end = PictureRunEnd::kWriteFailed;
        return ItemStep::kStop;
    }
    return ItemStep::kNext;
}

void putInBuffer(void* buffer, uint8_t byte) { static_cast<OutputBuffer*>(buffer)->put(byte); }

// One worker's decoder, writing each picture into memory.
class PictureDecoder : public InMemoryDecoder {
public:
    explicit PictureDecoder(const DecoderSettings& program) : InMemoryDecoder(program) {
        // The sink names this object's own memory buffer, both as the callback's context and as
        // the direct target.
        decoder_.settings.sink = ByteSink{putInBuffer, &memory_, &memory_};
    }
};

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Reading only loads items and works out names; files are created and names printed in settle, so
// a picture that is read but never settled leaves no trace.
class PictureProgram : public PipelineProgram {
public:
    explicit PictureProgram(PictureRun& run) : run_(run) {
        // On a disc, both are the image file, which no picture may replace either.
        haveIndexStatus_ = ::fstat(run.archive.index.descriptor, &indexStatus_) == 0;
        haveDataStatus_ = ::fstat(run.archive.data.descriptor, &dataStatus_) == 0;
    }
    PictureRunEnd end() const { return end_; }

    std::unique_ptr<PipelineWorker> makeWorker() override {
        return std::make_unique<PictureDecoder>(run_.decoder.settings);
    }

    ItemRead read(int64_t number, std::unique_ptr<PipelineItem>& pipelineItem) override {
        PictureRecord record;
        // The cast keeps the value because extractAllPictures limits the numbers to the int range.
        if (!dataSeekPict(run_.archive, static_cast<int>(number), record)) return ItemRead::kEnd;
        std::unique_ptr<StoredItem> item;
        ItemRead read =
            readStoredItem(dataRegion(run_.archive), record.itemPosition(), record.storedSize, item);
        if (read != ItemRead::kItem) return read;
        // The kind is judged from at most one block, as startPicture does with the reader's first
        // block, so both routes choose the same extension.
        int firstBlock =
            item->stored.size() < kBlockSize ? static_cast<int>(item->stored.size()) : kBlockSize;
        const char* extension =
            pictureExtension(item->stored.data() + kItemHeaderSize, firstBlock - kItemHeaderSize);
        item->outputName = run_.archive.outputDir + pictureFileName(record, extension);
        item->outputBound = decodedBound(item->decodedLength, static_cast<int64_t>(item->stored.size()));
        holdItem(*item);
        pipelineItem = std::move(item);
        return ItemRead::kItem;
    }

    ItemStep settle(PipelineItem& pipelineItem) override {
        StoredItem& item = static_cast<StoredItem&>(pipelineItem);
        // A picture written over an archive file changes what the pictures
        // after it read: from here on they go the one-thread way.
        if (isArchiveFile(item.outputName)) return ItemStep::kAloneFromHere;
        if (!dataCreateOutput(run_.archive, item.outputName, run_.console)) return ItemStep::kStop;
        // A picture that decoded to nothing still gets its file, which stays empty.
        if (!item.output.empty()) run_.archive.outputFile.write(item.output.data(), item.output.size());
        // Swapping with an empty vector gives the memory back now; clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(item.output);
        if (item.cutShort) dataCutShort(run_.archive);
        if (!closeSelectedPicture(run_)) {
            end_ = PictureRunEnd::kWriteFailed;
            return ItemStep::kStop;
        }
        // A cut-short picture is still written with the bytes it yielded, and the run ends after
        // it. The one-thread route gets the same end from its next selection, which finds the data
        // file closed.
        return item.cutShort ? ItemStep::kStop : ItemStep::kNext;
    }

    ItemStep runAlone(int64_t number) override { return extractPicture(run_, number, &end_); }

private:
    bool isArchiveFile(const std::string& name) const {
        struct stat existing;
        // A name that cannot be looked up is taken as no archive file; stat follows links, so a
        // link to one is recognised.
        if (::stat(name.c_str(), &existing) != 0) return false;
        return (haveIndexStatus_ && sameFile(existing, indexStatus_)) ||
               (haveDataStatus_ && sameFile(existing, dataStatus_));
    }

    PictureRun& run_;
    PictureRunEnd end_ = PictureRunEnd::kDone;
    struct stat indexStatus_ {};
    struct stat dataStatus_ {};
    bool haveIndexStatus_ = false;
    bool haveDataStatus_ = false;
};

}  // namespace

bool decodeSelectedPicture(PictureRun& run, int decodedLength) {
    // The decoder is reused from picture to picture, so its tree has to be reset before each one.
    hufInitTree(run.decoder.tree);
    hufDecode(run.decoder, decodedLength, run.trace);
    if (run.decoder.reader.cutShort) dataCutShort(run.archive);
    return closeSelectedPicture(run);
}

bool closeSelectedPicture(PictureRun& run) {
    // The count is taken before the close but reported only if the close succeeds, so progress
    // never includes a picture that failed.
    uint64_t written = run.archive.outputFile.bytesTaken();
    if (dataCloseOutput(run.archive)) {
        if (run.progress != nullptr) run.progress->itemDone(written);
        return true;
    }
    // The buffer keeps its first error, from a write or from the close.
    run.writeError = IoError{run.archive.outputFile.errorNumber(), "cannot write", run.archive.outputName};
    return false;
}

PictureRunEnd extractAllPictures(PictureRun& run, int threads) {
    PictureRunEnd end = PictureRunEnd::kDone;
    // Standard output written into an archive file changes what later
    // pictures read, at moments only the one-thread run keeps.
    if (threads <= 1 || run.trace.showsAnything() ||
        standardOutputIsOneOf(run.archive.index.descriptor, run.archive.data.descriptor)) {
        // The counter is 64 bits wide so that it can pass INT32_MAX and end the loop; an int would
        // overflow there.
        for (int64_t n = 0; n <= INT32_MAX; ++n) {
            if (extractPicture(run, n, &end) != ItemStep::kNext) break;
        }
        return end;
    }
    PictureProgram program(run);
    // Widened before the addition, which would overflow an int: the limit is 2147483648, one past
    // the last number the loop above tries.
    runOrderedPipeline(program, threads, int64_t{INT32_MAX} + 1);
    return program.end();
}

}  // namespace morn
