// Items on several threads, settled in order; see ordered_pipeline.h.
#include "ordered_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace morn {

namespace {

// The worker threads and the queue of items waiting for one.
class WorkerPool {
public:
    // Workers are made here, one for each thread, on the caller's thread; each then belongs to its
    // own thread alone.
    WorkerPool(PipelineProgram& program, int workers) {
        for (int worker = 0; worker < workers; ++worker) {
            threads_.emplace_back(&WorkerPool::run, this, program.makeWorker());
        }
    }
    // Items not yet started are dropped, while a worker in the middle of one finishes it before
    // the join returns. Setting the flag under the lock keeps a worker from missing it between its
    // check and its wait.
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        workReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(PipelineItem* item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(item);
        }
        workReady_.notify_one();
    }

    // `done` is read and set under the mutex, so the worker's results are visible to the caller
    // once this returns. An item taken back by dropQueued never becomes done and must not be
    // waited for.
    void waitFor(const PipelineItem& item) {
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
    void run(std::unique_ptr<PipelineWorker> worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // An empty queue after the wait means the pool is stopping.
            if (queue_.empty()) return;
            PipelineItem* item = queue_.front();
            queue_.pop_front();
            ++busy_;
            // The lock is let go during the work, or the workers would run one at a time.
            lock.unlock();
            worker->work(*item);
            lock.lock();
            --busy_;
            // The worker's last touch of the item: once the lock is released, the caller may
            // settle and destroy it.
            item->done = true;
            workDone_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;  // only the caller's thread waits on it
    std::deque<PipelineItem*> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Starts with `number` itself and ends at the limit or at the first step other than kNext.
void runAloneFrom(PipelineProgram& program, int64_t number, int64_t itemLimit) {
    for (; number < itemLimit; ++number) {
        if (program.runAlone(number) != ItemStep::kNext) return;
    }
}

// Every step on the caller's thread.
void runOnOneThread(PipelineProgram& program, int64_t itemLimit) {
    std::unique_ptr<PipelineWorker> worker = program.makeWorker();
    for (int64_t number = 0; number < itemLimit; ++number) {
        std::unique_ptr<PipelineItem> item;
        ItemRead read = program.read(number, item);
        if (read == ItemRead::kEnd) return;
        ItemStep step;
        if (read == ItemRead::kAlone) {
            step = program.runAlone(number);
        } else {
            item->number = number;
            worker->work(*item);
            step = program.settle(*item);
            if (step == ItemStep::kAloneFromHere) {
                // The item just settled is run again on its own, since the run starts at its own
                // number.
                runAloneFrom(program, number, itemLimit);
                return;
            }
        }
        if (step != ItemStep::kNext) return;
    }
}

}  // namespace

// Alternates between filling up the items in flight and settling the oldest one, so items are
// settled in the order read, whichever worker finishes first. Reading, settling and running alone
// all happen on the caller's thread.
void runOrderedPipeline(PipelineProgram& program, int threads, int64_t itemLimit, int64_t budget) {
    if (threads <= 1) {
        runOnOneThread(program, itemLimit);
        return;
    }
    // Enough items in flight to keep every worker busy while the oldest
    // one is settled, few enough to stay near the caches.
    const size_t maxInFlight = static_cast<size_t>(threads) * 4;
    // Declared before the pool, so that they outlive its threads.
    std::deque<std::unique_ptr<PipelineItem>> inFlight;
    std::unique_ptr<PipelineItem> waiting;  // read, waiting for room in the budget
    WorkerPool pool(program, threads);
    int64_t next = 0;  // the next item to read
    int64_t held = 0;
    bool ended = false;
    bool aloneNext = false;
    for (;;) {
        while (!ended && !aloneNext && inFlight.size() < maxInFlight) {
            if (!waiting) {
                if (next >= itemLimit) {
                    ended = true;
                    break;
                }
                std::unique_ptr<PipelineItem> item;
                ItemRead read = program.read(next, item);
                if (read == ItemRead::kEnd) {
                    ended = true;
                    break;
                }
                // An item larger than the whole budget could never be admitted, so it is run alone
                // too. `next` stays where it is, and runAlone gets this same number once the items
                // before it are settled.
                if (read == ItemRead::kAlone || item->bytesHeld > budget) {
                    aloneNext = true;
                    break;
                }
                item->number = next;
                waiting = std::move(item);
            }
            // The item stays in `waiting` and is not read again. With a budget of 100, 70 held and
            // 40 waiting, it goes in once 60 or less is held. When nothing is held it fits, so
            // this break leaves at least one item in flight to settle.
            if (held + waiting->bytesHeld > budget) break;
            held += waiting->bytesHeld;
            // Moving the unique_ptr on the next line does not move the item, so the worker's
            // pointer stays valid.
            pool.submit(waiting.get());
            inFlight.push_back(std::move(waiting));
            ++next;
        }
        if (inFlight.empty()) {
            if (!aloneNext) return;  // ended: every item before the end is settled
            aloneNext = false;
            if (program.runAlone(next++) != ItemStep::kNext) return;
            continue;
        }
        PipelineItem& oldest = *inFlight.front();
        pool.waitFor(oldest);
        ItemStep step = program.settle(oldest);
        if (step == ItemStep::kStop) return;
        if (step == ItemStep::kAloneFromHere) {
            // Queued items are dropped and running ones finished first, so no worker is busy while
            // items run alone. Later items already read are run again from their numbers.
            pool.dropQueued();
            runAloneFrom(program, oldest.number, itemLimit);
            return;
        }
        // Must take off exactly what was added on submitting, so bytesHeld has to stay unchanged
        // while the item is in flight.
        held -= oldest.bytesHeld;
        inFlight.pop_front();
    }
}

}  // namespace morn
