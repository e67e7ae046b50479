/*
 * Loads stored items into memory and decodes them there. readStoredItem fills the stored bytes and
 * the decoded length, and work turns them into output. outputBound has to be set before work runs,
 * because it caps the reservation.
 */
#include "item_ahead.h"

namespace morn {

InMemoryDecoder::InMemoryDecoder(const DecoderSettings& program) {
    decoder_.settings = program;
    decoder_.settings.trace = nullptr;
}

void InMemoryDecoder::work(PipelineItem& pipelineItem) {
    StoredItem& item = static_cast<StoredItem&>(pipelineItem);
    hufInitTree(decoder_.tree);
    startItem(decoder_.reader,
              ItemSource::inMemory(item.stored.data(), static_cast<int64_t>(item.stored.size())),
              item.storedSize);
    int64_t expected = expectedOutput(item);
    item.output.reserve(static_cast<size_t>(expected < item.outputBound ? expected : item.outputBound));
    memory_.attachMemory(&item.output);
    hufDecode(decoder_, item.decodedLength);
    finishOutput();
    memory_.close();
    item.cutShort = decoder_.reader.cutShort;
    // Swapping with an empty vector gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(item.stored);
}

ItemRead readStoredItem(const FileRegion& file, uint64_t position, uint32_t storedSize,
                        std::unique_ptr<StoredItem>& item) {
    item = std::make_unique<StoredItem>();
    item->storedSize = storedSize;
    bool tooLarge = false;
    item->decodedLength = readItemAhead(file, position, storedSize, kAheadLimit, item->stored, &tooLarge);
    // tooLarge is tested first, so an oversized item is kAlone whatever length came back.
    if (tooLarge) return ItemRead::kAlone;
    return item->decodedLength < 0 ? ItemRead::kEnd : ItemRead::kItem;
}

int64_t decodedBound(int32_t decodedLength, int64_t storedBytes) {
    if (decodedLength <= 0) return 0;
    // Widened before adding, since a length near INT32_MAX would overflow 32 bits.
    int64_t byLength = int64_t{decodedLength} + 59;
    int64_t byStream = 48 * storedBytes + 60;
    return byLength < byStream ? byLength : byStream;
}

}  // namespace morn
