// Fuzz target: the item archive, as litmorn walks it. Every item is
// selected in turn and decoded through the escaping text sink, until the
// first selection that fails; then item 0 is selected once more, as the
// single-item mode would. Then the all-items run is made on one thread and
// on four, and both must print the same.
//
// Input: a 16-bit little-endian length, that many bytes of "itemloc.dat",
// and the rest as "item.dat". Both are in-memory files opened by path.
#include "item_archive.h"

#include <memory>
#include <vector>

#include "article_run.h"
#include "byte_order.h"
#include "fuzz_support.h"
#include "text_dictionary.h"
#include "text_harness.h"

namespace {

// The stored size in item n's location record (big-endian, after the offset).
int64_t storedSize(const uint8_t* locations, int32_t n) {
    return morn::readBigEndian32(locations + static_cast<size_t>(n) * morn::kItemLocationSize + 4);
}

void printItem(fuzz::TextHarness& run, int32_t decodedLength, int64_t itemSize) {
    morn::hufInitTree(run.decoder.tree);
    run.produced = 0;
    int result = morn::hufDecode(run.decoder, decodedLength);
    morn::textEndItem(run.text);
    fuzz::checkProduced(result, decodedLength, run.produced, itemSize);
}

// The all-items run as litmorn makes it, on `threads` threads: what it
// printed.
std::vector<uint8_t> printAll(int locationInput, int dataInput, int threads) {
    std::vector<uint8_t> printed;
    auto decoder = std::make_unique<morn::Decoder>();
    morn::OutputBuffer console;
    console.attachMemory(&printed);
    morn::TextOutput text{&console, 0};
    decoder->settings = morn::DecoderSettings{morn::kTextWindow, morn::textSink(text), nullptr};
    morn::ItemArchive archive;
    fuzz::require(morn::itemOpen(archive, fuzz::descriptorPath(dataInput).c_str(),
                                 fuzz::descriptorPath(locationInput).c_str()),
                  "itemOpen failed");
    morn::ArticleRun run{archive, *decoder, console, text};
    morn::printAllArticles(run, threads);
    console.close();
    return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TextHarness& run = fuzz::textHarness();
    size_t locationSize = fuzz::takeLength(data, size);
    int locationInput = fuzz::memoryFile(data, locationSize);
    int dataInput = fuzz::memoryFile(data + locationSize, size - locationSize);

    int locationFile = -1;
    int itemDataFile = -1;
    {
        morn::ItemArchive archive;
        fuzz::require(morn::itemOpen(archive, fuzz::descriptorPath(dataInput).c_str(),
                                     fuzz::descriptorPath(locationInput).c_str()),
                      "itemOpen failed");
        locationFile = archive.locationFile.get();
        itemDataFile = archive.itemDataFile.get();
        int64_t records = static_cast<int64_t>(locationSize / morn::kItemLocationSize);
        for (int32_t n = 0;; ++n) {
            int32_t decodedLength = morn::itemSelect(archive, run.decoder.reader, n);
            if (decodedLength < 0) break;
            fuzz::require(n < records, "an item was selected past the last whole record");
            printItem(run, decodedLength, storedSize(data, n));
        }
        int32_t decodedLength = morn::itemSelect(archive, run.decoder.reader, 0);
        if (decodedLength >= 0) printItem(run, decodedLength, storedSize(data, 0));
    }
    fuzz::require(!fuzz::isOpen(locationFile) && !fuzz::isOpen(itemDataFile),
                  "an archive file was left open");
    fuzz::require(run.console.flush(), "writing the text failed");

    // The same run on four threads prints the same and ends the same way.
    std::vector<uint8_t> one = printAll(locationInput, dataInput, 1);
    std::vector<uint8_t> four = printAll(locationInput, dataInput, 4);
    fuzz::require(one == four, "threads printed differently");
    fuzz::closeOrFail(locationInput);
    fuzz::closeOrFail(dataInput);
    return 0;
}
