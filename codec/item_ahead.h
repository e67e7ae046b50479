// Items read ahead and decoded from memory: what pixmorn's and litmorn's
// whole-archive runs hand to the ordered pipeline (ordered_pipeline.h).
//
// The caller's thread reads each item's stored bytes, as far as the file
// holds them, in item order; a worker decodes them with a decoder of its
// own into memory; the caller's thread settles the output in item order.
// An item's output is bounded before it is decoded (decodedBound), and
// that bound counts against the pipeline's budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lz_decoder.h"
#include "ordered_pipeline.h"
#include "output_buffer.h"

namespace morn {

struct StoredItem : PipelineItem {
    uint32_t storedSize = 0;
    int32_t decodedLength = 0;
    std::vector<uint8_t> stored;  // the item's bytes, as far as the file held them
    int64_t outputBound = 0;      // the most bytes its output can take
    std::string outputName;       // for programs that write a file per item
    // Filled by the worker:
    std::vector<uint8_t> output;
    bool cutShort = false;  // the stream wanted bytes the file did not hold
};

// A worker that decodes each item from its stored bytes into its output,
// with the program's settings and no trace. The program points the sink
// into `memory_`; it may reserve less of the output than its bound
// (expectedOutput) and add to the output after the stream (finishOutput).
class InMemoryDecoder : public PipelineWorker {
public:
    void work(PipelineItem& item) override;

protected:
    explicit InMemoryDecoder(const DecoderSettings& program);
    virtual int64_t expectedOutput(const StoredItem& item) const { return item.outputBound; }
    virtual void finishOutput() {}

    Decoder decoder_;
    OutputBuffer memory_;
};

// Stored items above this size are decoded the one-thread way, streaming.
constexpr int64_t kAheadLimit = int64_t{16} << 20;

// The most bytes an item can decode to: a final match may run 59 bytes past
// its decoded length, and no symbol gives more than 6 bytes per stream bit.
int64_t decodedBound(int32_t decodedLength, int64_t storedBytes);

// Reads the item at `position` of `file` ahead, as far as the file holds
// it: kItem with `item` made, its stored bytes and decoded length filled;
// kAlone for an item of more than kAheadLimit stored bytes; kEnd where the
// one-thread selection would fail.
ItemRead readStoredItem(const FileRegion& file, uint64_t position, uint32_t storedSize,
                        std::unique_ptr<StoredItem>& item);

// Counts what the item holds against the pipeline's budget: its stored
// bytes and the most its output can take.
inline void holdItem(StoredItem& item) {
    item.bytesHeld = static_cast<int64_t>(item.stored.size()) + item.outputBound;
}

}  // namespace morn
