// An item archive into articles/<its directory>/: every article as
// "<item number>.txt" in UTF-8. Its page, "<item number>.html", comes once
// every archive's articles are written (pages/article_pages.h), since it links
// its neighbours in reading order and the articles it refers to.
//
// The articles decode exactly as litmorn decodes them. Unlike litmorn, which
// stops at the first item it cannot select, the export runs to the end of
// "itemloc.dat" and reports each item that cannot be read or decoded whole;
// such an item leaves no file.
#include <memory>

#include "archive_kinds.h"
#include "article_markup.h"
#include "article_text.h"
#include "file_io.h"
#include "item_locations.h"
#include "lz_decoder.h"
#include "ordered_pipeline.h"
#include "page_paths.h"
#include "text_dictionary.h"

namespace morn::all {

namespace {

void keepBytes(void* context, const uint8_t* bytes, size_t count) {
    auto& decoded = *static_cast<std::vector<uint8_t>*>(context);
    decoded.insert(decoded.end(), bytes, bytes + count);
}

void keepByte(void* context, uint8_t byte) { keepBytes(context, &byte, 1); }

// Why an item failed that the disc's damage explains, said once for the
// archive rather than once an item.
enum class LostTo { kNothing, kUnreadableLocation, kDataCutShort };

struct PreparedArticle : PipelineItem {
    PreparedOutput text;
    ArticleFacts facts;
    std::string failure;
    LostTo lostTo = LostTo::kNothing;
    IoError writeFailure;
};

// The index shows at most this much of a title or reading, so that a
// damaged article cannot make the index grow without bound.
constexpr size_t kMaxHeadingLength = 1024;

std::string clipped(std::string text) {
    if (text.size() <= kMaxHeadingLength) return text;
    size_t end = kMaxHeadingLength;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;  // whole UTF-8 characters
    return text.substr(0, end) + "...";
}

// One thread's decoder, decoded bytes and converter.
struct ArticleWorker {
    ArticleWorker() {
        decoder.settings =
            DecoderSettings{kTextWindow, ByteSink{keepByte, &decoded, nullptr, keepBytes}, nullptr};
    }
    ArticleWorker(const ArticleWorker&) = delete;
    ArticleWorker& operator=(const ArticleWorker&) = delete;

    Decoder decoder;
    std::vector<uint8_t> decoded;
    ArticleConverter converter;
};

// Each article is read, decoded and converted on a worker thread, then
// moved into place and listed in item order.
class ArticleExport : public ExportPipeline<PreparedArticle, ArticleWorker> {
public:
    ArticleExport(Rescue& rescue, const FoundArchive& archive, const FileRegion& locationFile,
                  const SourceFile& dataFile, const OutputDirectory& outputDirectory,
                  RescuedItemArchive& rescued)
        : ExportPipeline(rescue),
          archive_(archive),
          locations_(locationFile),
          data_(dataFile.region),
          dataCutShort_(dataFile.cutShort()),
          outputDirectory_(outputDirectory),
          rescued_(rescued) {}

    bool settleItem(PreparedArticle& slot) override {
        const size_t index = static_cast<size_t>(slot.number);
        std::string what =
            "item " + std::to_string(index) + " of " + joinPath(archive_.directory, archive_.indexName);
        if (slot.failure.empty() && !rescue_.sink->settle(slot.text, slot.writeFailure)) {
            slot.failure = slot.writeFailure.message();
        }
        if (slot.lostTo == LostTo::kUnreadableLocation) {
            if (unreadableLocations_++ == 0) firstUnreadable_ = index;
            ++failed_;
            return true;
        }
        if (slot.lostTo == LostTo::kDataCutShort) {
            ++pastDataEnd_;
            ++failed_;
            return true;
        }
        if (!slot.failure.empty()) {
            rescue_.report.failed(what, slot.failure);
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        ++written_;
        if (rescue_.sink->makesPages()) {
            rescued_.articles.push_back({static_cast<uint32_t>(index), clipped(std::move(slot.facts.title)),
                                         clipped(std::move(slot.facts.reading)),
                                         std::move(slot.facts.anchors), slot.text.size});
        }
        return true;
    }

    size_t written() const { return written_; }
    size_t failed() const { return failed_; }
    // Items whose location record could not be read (a directory on a
    // damaged disc fails the reads of what the disc lost), and the first.
    size_t unreadableLocations() const { return unreadableLocations_; }
    size_t firstUnreadable() const { return firstUnreadable_; }
    // Items that lie where the data file is cut short.
    size_t pastDataEnd() const { return pastDataEnd_; }

private:
    void prepareItem(ArticleWorker& worker, PreparedArticle& slot) override {
        const size_t index = static_cast<size_t>(slot.number);
        if (!locations_.isOpen() || !data_.isOpen()) {
            slot.failure = "cannot open " + archive_.indexName + " and " + archive_.dataName;
            return;
        }
        // Too short for a header, cut short in the file, or a decoded length
        // of 2^31 or more: all fail alike, as litmorn's selection does.
        ItemLocation location;
        if (!readItemLocation(locations_, index, location)) {
            slot.lostTo = LostTo::kUnreadableLocation;
            return;
        }
        if (dataCutShort_ && location.itemOffset >= data_.length) {
            slot.lostTo = LostTo::kDataCutShort;
            return;
        }
        const int32_t decodedLength = startItem(
            worker.decoder.reader, ItemSource::inFile(data_, location.itemOffset), location.storedSize);
        if (decodedLength < 0) {
            slot.failure = "its item lies outside " + archive_.dataName + " or its header is damaged";
            return;
        }
        if (static_cast<size_t>(decodedLength) > kMaxItemInMemory) {
            slot.failure = "its decoded length " + std::to_string(decodedLength) + " is more than the " +
                           std::to_string(kMaxItemInMemory >> 20) + " MiB an article may have";
            return;
        }
        hufInitTree(worker.decoder.tree);
        worker.decoded.clear();
        worker.decoded.reserve(static_cast<size_t>(decodedLength) + 64);
        if (hufDecode(worker.decoder, decodedLength) < 0) {
            slot.failure = "its bit stream ends early";
            return;
        }
        std::string text;
        text.reserve(worker.decoded.size() * 3 / 2 + 16);
        worker.converter.convert(worker.decoded.data(), worker.decoded.size(), text);
        addGaijiText(text, rescue_.options.gaiji);
        // The facts first: the sink may take the text over.
        if (rescue_.sink->makesPages()) slot.facts = readArticleFacts(text);
        if (!rescue_.sink->prepare(outputDirectory_, articleTextName(static_cast<uint32_t>(index)),
                                   OutputRole::kArticleText, std::move(text), slot.text, slot.writeFailure))
            slot.failure = slot.writeFailure.message();
    }

    const FoundArchive& archive_;
    FileRegion locations_;  // no descriptor when the file cannot be opened
    FileRegion data_;       // likewise
    bool dataCutShort_;     // the disc holds only part of the data file
    const OutputDirectory& outputDirectory_;
    RescuedItemArchive& rescued_;
    size_t written_ = 0;
    size_t failed_ = 0;
    size_t unreadableLocations_ = 0;
    size_t firstUnreadable_ = 0;
    size_t pastDataEnd_ = 0;
};

}  // namespace

void exportItemArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath) {
    std::string where = archive.directory.empty() ? "." : archive.directory;
    SourceFile locationFile = rescue.source->open(archive.directory, archive.indexName);
    if (!locationFile.isOpen()) {
        rescue.report.failed(joinPath(archive.directory, archive.indexName), "cannot be opened");
        return;
    }
    // Item numbers are 32-bit signed, as litmorn takes them.
    size_t count = static_cast<size_t>(itemLocationCount(locationFile.region.currentLength()));
    if (count > INT32_MAX) count = static_cast<size_t>(INT32_MAX) + 1;
    rescue.report.found.push_back("item archive " + where + " (" + archive.indexName + ", " +
                                  archive.dataName + "): " + std::to_string(count) + " items");
    IoError failure;
    OutputDirectory outputDirectory;
    if (!rescue.sink->openDirectory(outputPath, OutputRole::kArticleText, outputDirectory, failure)) {
        rescue.report.failedToWrite(outputPath, failure);
        return;
    }
    // Items are read by position, so every thread reads through these two
    // files.
    SourceFile dataFile = rescue.source->open(archive.directory, archive.dataName);
    RescuedItemArchive rescued{archive.directory, outputPath, {}, false};
    // What the disc's damage took is said once, before the items it spared.
    const std::string locationPath = joinPath(archive.directory, archive.indexName);
    rescued.damaged = reportCutShort(rescue, locationPath, locationFile);
    ArticleExport work(rescue, archive, locationFile.region, dataFile, outputDirectory, rescued);
    runOrderedPipeline(work, rescue.options.threads, static_cast<int64_t>(count));
    if (work.unreadableLocations() != 0) {
        rescue.report.failures.add(locationPath + " cannot be read: the location records of " +
                                   plural(work.unreadableLocations(), "item", "items") +
                                   " are lost (the first: item " + std::to_string(work.firstUnreadable()) +
                                   ")");
        rescued.damaged = true;
    }
    if (dataFile.cutShort()) {
        reportCutShort(rescue, joinPath(archive.directory, archive.dataName), dataFile,
                       work.pastDataEnd() == 0
                           ? ""
                           : ", and " + plural(work.pastDataEnd(), "item lies", "items lie") +
                                 " in the part that is missing");
        rescued.damaged = true;
    }
    if (rescue.sink->makesPages()) rescue.contents.itemArchives.push_back(std::move(rescued));
    rescue.report.written.push_back("articles of " + where + ": " + std::to_string(work.written()) +
                                    " into " + outputPath + "/; " + std::to_string(work.failed()) +
                                    " failed");
}

}  // namespace morn::all
