// Decoding the items of an archive on several threads, with everything the
// run shows kept in item order.
//
// The caller's thread reads the archive in item order, exactly as the
// one-thread loop does: the index record, then the item's stored bytes as
// far as the file holds them. Worker threads decode the items from memory,
// each with a decoder of its own, into memory. The caller's thread then
// commits the results in item order (creates files, prints, decides
// whether the run goes on), so files, output, messages and the point where
// the run stops are those of the one-thread loop. Items read ahead past the
// point where the run stops are dropped unseen; reading them changed
// nothing.
//
// Memory stays bounded: the bytes of the items in flight, stored and
// decoded, are held under a budget, counted before an item is decoded from
// what it can at most become. An item that alone would not fit is decoded
// the one-thread way, streaming from the file, once everything before it is
// committed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lz_decoder.h"
#include "output_buffer.h"

namespace morn {

// One item on its way through the pipeline.
struct AheadItem {
    int32_t number = 0;
    uint32_t storedSize = 0;
    int32_t decodedLength = 0;
    std::vector<uint8_t> stored;  // the item's bytes, as far as the file held them
    int64_t outputBound = 0;      // the most bytes its output can take
    std::string outputName;       // for programs that write a file per item
    // Filled by the worker:
    std::vector<uint8_t> output;
    bool cutShort = false;  // the stream wanted bytes the file did not hold
    bool done = false;      // guarded by the pipeline's lock
};

enum class ReadAhead {
    kItem,   // the item is read and can be decoded from memory
    kEnd,    // the selection fails: the run ends before this item
    kAlone,  // the item is to be run the one-thread way
};

enum class ItemStep {
    kNext,           // go on with the next item
    kStop,           // the run ends after this item
    kAloneFromHere,  // drop what was read ahead; run this item and the rest the one-thread way
};

// Decodes items on one worker thread.
class ItemDecoder {
public:
    virtual ~ItemDecoder() = default;
    virtual void decode(AheadItem& item) = 0;
};

// A worker's decoder that decodes each item from its stored bytes into its
// output, with the program's settings and no trace. The program points the
// sink into `memory_`; it may reserve less of the output than its bound
// (expectedOutput) and add to the output after the stream (finishOutput).
class InMemoryDecoder : public ItemDecoder {
public:
    void decode(AheadItem& item) override;

protected:
    explicit InMemoryDecoder(const DecoderSettings& program);
    virtual int64_t expectedOutput(const AheadItem& item) const { return item.outputBound; }
    virtual void finishOutput() {}

    Decoder decoder_;
    OutputBuffer memory_;
};

// Stored items above this size are decoded the one-thread way, streaming.
constexpr int64_t kAheadLimit = int64_t{16} << 20;

// What a program supplies: reading, decoding and committing one item.
class ItemProgram {
public:
    virtual ~ItemProgram() = default;
    // Called on the caller's thread, once per worker, before any item.
    virtual std::unique_ptr<ItemDecoder> makeDecoder() = 0;
    // Reads item `item.number` as the one-thread selection would.
    virtual ReadAhead readAhead(AheadItem& item) = 0;
    // Does in item order what the one-thread loop does after decoding.
    virtual ItemStep commit(AheadItem& item) = 0;
    // The whole one-thread step of item `number`.
    virtual ItemStep runAlone(int32_t number) = 0;
};

// Decoded bytes of all items in flight, at most.
constexpr int64_t kPipelineBudget = int64_t{64} << 20;

// Runs items 0, 1, 2... through `workers` threads until a step stops.
void runItemPipeline(ItemProgram& program, int workers, int64_t budget = kPipelineBudget);

// The most bytes an item can decode to: a final match may run 59 bytes past
// its decoded length, and no symbol gives more than 6 bytes per stream bit.
int64_t decodedBound(int32_t decodedLength, int64_t storedBytes);

// The number of a "-j" option: decimal digits only, large values held at
// 1024. False for anything else, and for no text (null).
bool parseThreadCount(const char* text, int* threads);

// How many threads `-j` asks for: 0 means one per core this process may
// run on.
int threadsFor(int requested);

}  // namespace morn
