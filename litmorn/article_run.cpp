#include "article_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include "item_pipeline.h"
#include "text_dictionary.h"

namespace morn {

namespace {

// Escaped text takes at most four bytes per decoded byte, and the newline.
int64_t textBound(int64_t decodedBytes) { return 4 * decodedBytes + 1; }

// The one-thread step of item n. Once standard output has failed, the
// rest could only be lost, so the run stops.
ItemStep printArticle(ArticleRun& run, int32_t n) {
    if (run.console.failed()) return ItemStep::kStop;
    int32_t decodedLength = itemSelect(run.archive, run.decoder.reader, n);
    if (decodedLength < 0) return ItemStep::kStop;
    uint64_t before = run.console.bytesTaken();
    printSelectedArticle(run, decodedLength);
    if (run.progress != nullptr) run.progress->itemDone(run.console.bytesTaken() - before);
    return ItemStep::kNext;
}

// One worker's decoder, writing each article's line into memory.
class ArticleDecoder : public InMemoryDecoder {
public:
    explicit ArticleDecoder(const DecoderSettings& program) : InMemoryDecoder(program) {
        decoder_.settings.sink = textSink(text_);
    }

private:
    // Most articles print about as many bytes as they decode to.
    int64_t expectedOutput(const AheadItem& item) const override { return item.decodedLength + int64_t{64}; }
    void finishOutput() override { textEndItem(text_); }

    TextOutput text_{&memory_, 0};
};

class ArticleProgram : public ItemProgram {
public:
    explicit ArticleProgram(ArticleRun& run) : run_(run) {}
    std::unique_ptr<ItemDecoder> makeDecoder() override {
        return std::make_unique<ArticleDecoder>(run_.decoder.settings);
    }

    ReadAhead readAhead(AheadItem& item) override {
        if (itemSeek(run_.archive, item.number, &item.storedSize) < 0) return ReadAhead::kEnd;
        bool tooLarge = false;
        item.decodedLength =
            readItemAhead(run_.archive.itemDataFile, item.storedSize, kAheadLimit, item.stored, &tooLarge);
        if (tooLarge) return ReadAhead::kAlone;
        if (item.decodedLength < 0) return ReadAhead::kEnd;
        item.outputBound =
            textBound(decodedBound(item.decodedLength, static_cast<int64_t>(item.stored.size())));
        return ReadAhead::kItem;
    }

    ItemStep commit(AheadItem& item) override {
        run_.console.write(item.output.data(), item.output.size());
        if (run_.progress != nullptr) run_.progress->itemDone(item.output.size());
        std::vector<uint8_t>().swap(item.output);
        if (item.cutShort) {
            // The reader closes the data file after a short read, so the
            // next selection fails.
            run_.archive.itemDataFile.reset();
            return ItemStep::kStop;
        }
        return run_.console.failed() ? ItemStep::kStop : ItemStep::kNext;
    }

    ItemStep runAlone(int32_t number) override { return printArticle(run_, number); }

private:
    ArticleRun& run_;
};

// Standard output written into an archive file changes what later items
// read, at moments only the one-thread run keeps.
bool consoleIsArchiveFile(const ItemArchive& archive) {
    struct stat console, location, data;
    if (::fstat(STDOUT_FILENO, &console) != 0) return false;
    auto same = [&](const struct stat& other) {
        return console.st_dev == other.st_dev && console.st_ino == other.st_ino;
    };
    return (::fstat(archive.locationFile.get(), &location) == 0 && same(location)) ||
           (::fstat(archive.itemDataFile.get(), &data) == 0 && same(data));
}

}  // namespace

void printSelectedArticle(ArticleRun& run, int32_t decodedLength) {
    hufInitTree(run.decoder.tree);
    hufDecode(run.decoder, decodedLength, 0, 0);
    textEndItem(run.text);
}

void printAllArticles(ArticleRun& run, int threads) {
    if (threads <= 1 || consoleIsArchiveFile(run.archive)) {
        for (int64_t n = 0; n <= INT32_MAX; ++n) {
            if (printArticle(run, static_cast<int32_t>(n)) != ItemStep::kNext) break;
        }
        return;
    }
    ArticleProgram program(run);
    runItemPipeline(program, threads);
}

}  // namespace morn
