// Fuzz target: one compressed item decoded with the text extractor's window
// settings and its escaping byte sink, trace and tree dumps included (the
// text extractor itself never asks for them, but the decoder is shared).
//
// Input: one byte that picks the trace (verbosity 0..2, dumps on short
// items), then the stored item as it lies in the item data file.
#include "fuzz_support.h"
#include "text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::TextHarness& run = fuzz::textHarness();
    size_t itemSize = size - 1;
    morn::DecodeTrace options = fuzz::traceOptions(data[0], itemSize);
    int itemDescriptor = fuzz::memoryFile(data + 1, itemSize);
    morn::FileDescriptor itemFile(itemDescriptor);

    int32_t decodedLength =
        morn::startItem(run.decoder.reader, morn::ItemSource::inFile(morn::fileToItsEnd(itemFile.get()), 0),
                        static_cast<uint32_t>(itemSize));
    if (itemSize < morn::kItemHeaderSize) {
        fuzz::require(decodedLength == -1, "an item too short for its header was started");
    } else {
        fuzz::require(decodedLength == fuzz::headerLength(data + 1),
                      "the decoded length is not the header's");
        morn::hufInitTree(run.decoder.tree);
        run.produced = 0;
        int result = morn::hufDecode(run.decoder, decodedLength, options);
        morn::textEndItem(run.text);
        fuzz::require(run.text.pendingLead == 0, "a lead byte outlived its item");
        fuzz::require(run.console.flush() && run.trace.flush(), "writing the text or trace failed");
        fuzz::checkProduced(result, decodedLength, run.produced, itemSize);
    }
    // An in-memory file of the stored size never comes back short.
    fuzz::require(!run.decoder.reader.cutShort, "a whole item was read as cut short");
    fuzz::require(itemFile.get() == itemDescriptor, "the item's descriptor was closed");
    fuzz::closeOrFail(itemFile.release());
    return 0;
}
