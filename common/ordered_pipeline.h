// Items worked on by several threads, with everything a run shows kept in
// item order: one pipeline for every program that decodes items side by
// side.
//
// Each item takes three steps:
// - read: on the caller's thread, in item order, exactly as a one-thread
//   loop would read it (an archive's index record, the item's stored
//   bytes);
// - work: on any worker thread, each with a worker of its own (decode,
//   convert, write under a temporary name);
// - settle: on the caller's thread, strictly in item order (create or move
//   files into place, print, count, decide whether the run goes on).
// So files, output, messages and the point where a run stops are those of
// the one-thread loop, including which of two items of one name wins.
// Items worked on past the point where the run stops are dropped unseen.
//
// Memory stays bounded: at most four items per thread are in flight, and
// the bytes they may hold (`bytesHeld`, counted when read, from what the
// item can at most become) stay under a budget. An item that alone would
// not fit, or that the program wants run the one-thread way, is run by
// runAlone once everything before it is settled.
#pragma once

#include <cstdint>
#include <memory>

namespace morn {

// One item on its way through the pipeline; programs derive their own.
struct PipelineItem {
    virtual ~PipelineItem() = default;
    int64_t number = 0;
    int64_t bytesHeld = 0;  // counted against the budget while in flight
    bool done = false;      // worked on; guarded by the pipeline's lock
};

enum class ItemRead {
    kItem,   // the item is read and can be worked on
    kEnd,    // the run ends before this item
    kAlone,  // the item is to be run the one-thread way
};

enum class ItemStep {
    kNext,           // go on with the next item
    kStop,           // the run ends after this item
    kAloneFromHere,  // drop what was read ahead; run this item and the rest the one-thread way
};

// Works on items on one thread.
class PipelineWorker {
public:
    virtual ~PipelineWorker() = default;
    virtual void work(PipelineItem& item) = 0;
};

// What a program supplies.
class PipelineProgram {
public:
    virtual ~PipelineProgram() = default;
    // Called on the caller's thread, once per worker, before any item.
    virtual std::unique_ptr<PipelineWorker> makeWorker() = 0;
    // Reads item `number` into a new item of the program's own kind.
    virtual ItemRead read(int64_t number, std::unique_ptr<PipelineItem>& item) = 0;
    // Does in item order what the one-thread loop does after the work.
    virtual ItemStep settle(PipelineItem& item) = 0;
    // The whole one-thread step of item `number`; only called where read
    // asked for it or settle gave kAloneFromHere.
    virtual ItemStep runAlone(int64_t number) = 0;
};

// Bytes of all items in flight, at most.
constexpr int64_t kPipelineBudget = int64_t{64} << 20;

// Runs items 0 .. itemLimit - 1 through `threads` worker threads until a
// step stops. With one thread every step runs on the caller's thread, item
// after item.
void runOrderedPipeline(PipelineProgram& program, int threads, int64_t itemLimit,
                        int64_t budget = kPipelineBudget);

}  // namespace morn
