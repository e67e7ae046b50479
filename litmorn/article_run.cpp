#include "article_run.h"

#include "item_ahead.h"

namespace morn {

namespace {

// Escaped text takes at most four bytes per decoded byte, and the newline.
int64_t textBound(int64_t decodedBytes) { return 4 * decodedBytes + 1; }

// The one-thread step of item n. Once standard output has failed, the
// rest could only be lost, so the run stops.
ItemStep printArticle(ArticleRun& run, int64_t n) {
    if (run.console.failed()) return ItemStep::kStop;
    int32_t decodedLength = itemSelect(run.archive, run.decoder.reader, static_cast<int32_t>(n));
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
    int64_t expectedOutput(const StoredItem& item) const override { return item.decodedLength + int64_t{64}; }
    void finishOutput() override { textEndItem(text_); }

    TextOutput text_{&memory_, 0};
};

class ArticleProgram : public PipelineProgram {
public:
    explicit ArticleProgram(ArticleRun& run) : run_(run) {}
    std::unique_ptr<PipelineWorker> makeWorker() override {
        return std::make_unique<ArticleDecoder>(run_.decoder.settings);
    }

    ItemRead read(int64_t number, std::unique_ptr<PipelineItem>& pipelineItem) override {
        ItemLocation location;
        if (!itemSeek(run_.archive, static_cast<int32_t>(number), location)) return ItemRead::kEnd;
        std::unique_ptr<StoredItem> item;
        ItemRead read =
            readStoredItem(itemDataRegion(run_.archive), location.itemOffset, location.storedSize, item);
        if (read != ItemRead::kItem) return read;
        item->outputBound =
            textBound(decodedBound(item->decodedLength, static_cast<int64_t>(item->stored.size())));
        holdItem(*item);
        pipelineItem = std::move(item);
        return ItemRead::kItem;
    }

    ItemStep settle(PipelineItem& pipelineItem) override {
        StoredItem& item = static_cast<StoredItem&>(pipelineItem);
        run_.console.write(item.output.data(), item.output.size());
        if (run_.progress != nullptr) run_.progress->itemDone(item.output.size());
        std::vector<uint8_t>().swap(item.output);
        if (item.cutShort) {
            itemCutShort(run_.archive);
            return ItemStep::kStop;
        }
        return run_.console.failed() ? ItemStep::kStop : ItemStep::kNext;
    }

    ItemStep runAlone(int64_t number) override { return printArticle(run_, number); }

private:
    ArticleRun& run_;
};

}  // namespace

void printSelectedArticle(ArticleRun& run, int32_t decodedLength) {
    hufInitTree(run.decoder.tree);
    hufDecode(run.decoder, decodedLength);
    if (run.decoder.reader.cutShort) itemCutShort(run.archive);
    textEndItem(run.text);
}

void printAllArticles(ArticleRun& run, int threads) {
    // Standard output written into an archive file changes what later
    // items read, at moments only the one-thread run keeps.
    if (threads <= 1 ||
        standardOutputIsOneOf(run.archive.locations.descriptor, run.archive.itemData.descriptor)) {
        for (int64_t n = 0; n <= INT32_MAX; ++n) {
            if (printArticle(run, n) != ItemStep::kNext) break;
        }
        return;
    }
    ArticleProgram program(run);
    runOrderedPipeline(program, threads, int64_t{INT32_MAX} + 1);
}

}  // namespace morn
