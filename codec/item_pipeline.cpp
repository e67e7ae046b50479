/*
 * Decodes items on worker threads while the calling thread reads ahead and commits in item order.
 * runItemPipeline owns the items and lends raw pointers to WorkerPool, whose threads fill them and
 * set done under the mutex. The caller waits for the oldest item before committing it, so a later
 * item that finishes early just waits its turn. An item that cannot be read ahead runs alone, once
 * everything in flight is committed.
 */
#include "item_pipeline.h"

#include <sched.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace morn {

namespace {

// The worker threads and the queue of items waiting for one.
class WorkerPool {
public:
    WorkerPool(ItemProgram& program, int workers) {
        for (int worker = 0; worker < workers; ++worker) {
            // makeDecoder runs here, on the constructing thread; the new thread then owns that
            // decoder until it exits.
            threads_.emplace_back(&WorkerPool::work, this, program.makeDecoder());
        }
    }
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            // With the queue emptied, woken workers find nothing to take and leave. Decodes
            // already under way still finish, because join waits for them.
            queue_.clear();
        }
        workReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool stores only the pointer, so the item must stay alive until it is done or dropped,
    // or the pool is gone.
    void submit(AheadItem* item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(item);
        }
        workReady_.notify_one();
    }

    void waitFor(const AheadItem& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        workDone_.wait(lock, [&] { return item.done; });
    }

    // Takes back every item not yet started and waits for those started.
    void dropQueued() {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.clear();
        workDone_.wait(lock, [&] { return busy_ == 0; });
    }

private:
    void work(std::unique_ptr<ItemDecoder> decoder) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping_ is set, so this is the one way
            // out of the thread.
            if (queue_.empty()) return;
            AheadItem* item = queue_.front();
            queue_.pop_front();
            ++busy_;
            // Decoding runs unlocked, or the workers would take turns. Setting done after locking
            // again ensures that a caller who sees it also sees the finished output.
            lock.unlock();
            decoder->decode(*item);
            lock.lock();
            --busy_;
            item->done = true;
            workDone_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;  // only the caller's thread waits on it
    std::deque<AheadItem*> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

int64_t bytesHeld(const AheadItem& item) {
    return static_cast<int64_t>(item.stored.size()) + item.outputBound;
}

void runAloneFrom(ItemProgram& program, int64_t number) {
    // The 64-bit counter can step past INT32_MAX and end the loop; a 32-bit one would overflow
    // there.
    for (; number <= INT32_MAX; ++number) {
        if (program.runAlone(static_cast<int32_t>(number)) != ItemStep::kNext) return;
    }
}

}  // namespace

InMemoryDecoder::InMemoryDecoder(const DecoderSettings& program) {
    decoder_.settings = program;
    decoder_.settings.trace = nullptr;
}

void InMemoryDecoder::decode(AheadItem& item) {
    // The decoder is reused from item to item, so the tree and the reader are set afresh before
    // each decode.
    hufInitTree(decoder_.tree);
    startItemInMemory(decoder_.reader, item.stored.data(), static_cast<int64_t>(item.stored.size()),
                      item.storedSize);
    int64_t expected = expectedOutput(item);
    item.output.reserve(static_cast<size_t>(expected < item.outputBound ? expected : item.outputBound));
    memory_.attachMemory(&item.output);
    hufDecode(decoder_, item.decodedLength, 0, 0);
    finishOutput();
    memory_.close();
    item.cutShort = decoder_.reader.cutShort;
    std::vector<uint8_t>().swap(item.stored);
}

int64_t decodedBound(int32_t decodedLength, int64_t storedBytes) {
    if (decodedLength <= 0) return 0;
    int64_t byLength = int64_t{decodedLength} + 59;
    // 48 is 6 bytes for each of 8 bits. A decoded length of 100 from 2 stored bytes gives 159 by
    // length and 156 by stream, so 156 is the bound.
    int64_t byStream = 48 * storedBytes + 60;
    return byLength < byStream ? byLength : byStream;
}

bool parseThreadCount(const char* text, int* threads) {
    if (text == nullptr || *text == '\0') return false;
    constexpr int kMostThreads = 1024;
    int value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + (*text - '0');
        // Capping after every digit keeps value * 10 + 9 at 10249 or less, so no run of digits
        // overflows: "5000" goes 5, 50, 500, 1024.
        if (value > kMostThreads) value = kMostThreads;
    }
    *threads = value;
    return true;
}

int threadsFor(int requested) {
    if (requested > 0) return requested;
    cpu_set_t cores;
    // Counts the cores this thread may be scheduled on, which can be fewer than the machine has.
    // If the call fails, one thread is used.
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

// Needs at least one worker: with 0, maxInFlight is 0 and the run returns before reading anything.
void runItemPipeline(ItemProgram& program, int workers, int64_t budget) {
    // Enough items in flight to keep every worker busy while the oldest
    // one is committed, few enough to stay near the caches.
    const size_t maxInFlight = static_cast<size_t>(workers) * 4;
    // Declared before the pool, so that they outlive its threads.
    std::deque<std::unique_ptr<AheadItem>> inFlight;
    std::unique_ptr<AheadItem> waiting;  // read, waiting for room in the budget
    WorkerPool pool(program, workers);
    int64_t next = 0;  // the next item to read
    int64_t held = 0;
    bool ended = false;
    bool aloneNext = false;
    for (;;) {
        while (!ended && !aloneNext && inFlight.size() < maxInFlight) {
            if (!waiting) {
                if (next > INT32_MAX) {
                    ended = true;
                    break;
                }
                auto item = std::make_unique<AheadItem>();
                item->number = static_cast<int32_t>(next);
                ReadAhead read = program.readAhead(*item);
                if (read == ReadAhead::kEnd) {
                    ended = true;
                    break;
                }
                if (read == ReadAhead::kAlone || bytesHeld(*item) > budget) {
                    // next is not advanced here, so runAlone later gets this same number, after
                    // the items in flight have been committed.
                    aloneNext = true;
                    break;
                }
                waiting = std::move(item);
            }
            if (held + bytesHeld(*waiting) > budget) break;
            held += bytesHeld(*waiting);
            pool.submit(waiting.get());
            // The move changes the owner but not the item's address, so the worker's pointer stays
            // good, and waiting becomes null for the next read.
            inFlight.push_back(std::move(waiting));
            ++next;
        }
        if (inFlight.empty()) {
            if (!aloneNext) return;  // ended: every item before the end is committed
            aloneNext = false;
            if (program.runAlone(static_cast<int32_t>(next++)) != ItemStep::kNext) return;
            continue;
        }
        AheadItem& oldest = *inFlight.front();
        pool.waitFor(oldest);
        ItemStep step = program.commit(oldest);
        if (step == ItemStep::kStop) return;
        if (step == ItemStep::kAloneFromHere) {
            // No worker may still be decoding when the one-thread run starts. It begins again at
            // the oldest item, whose number is read before the item is freed.
            pool.dropQueued();
            runAloneFrom(program, oldest.number);
            return;
        }
        held -= bytesHeld(oldest);
        inFlight.pop_front();
    }
}

}  // namespace morn
