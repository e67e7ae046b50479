// Items on several threads, finished in order; see ordered_work.h.
#include "ordered_work.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace morn::all {

namespace {

// Shared by the workers and the calling thread; every field is read and written under the mutex.
// Both sides wait on the one condition variable, hence notify_all.
struct Schedule {
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next item to hand to a worker
    size_t finished = 0;  // items finished so far
    bool stopping = false;
    std::vector<char> ready;  // per slot: prepared and not yet finished
};

void workerLoop(OrderedWork& work, Schedule& schedule, size_t count, size_t window, int worker) {
    std::unique_lock<std::mutex> lock(schedule.mutex);
    for (;;) {
        // With a window of 4 and 2 items finished, items 2 to 5 may be handed out and item 6
        // waits. No two unfinished items therefore share a slot index % window.
        schedule.changed.wait(lock, [&] {
            return schedule.stopping || schedule.next >= count || schedule.next < schedule.finished + window;
        });
        if (schedule.stopping || schedule.next >= count) return;
        size_t index = schedule.next++;
        // Unlocked while preparing, or the workers would run one at a time.
        lock.unlock();
        work.prepare(index, worker);
        lock.lock();
        schedule.ready[index % window] = 1;
        schedule.changed.notify_all();
    }
}

}  // namespace

void runOrdered(OrderedWork& work, size_t count, int jobs, size_t window) {
    if (jobs <= 1 || count <= 1) {
        for (size_t index = 0; index < count; ++index) {
            work.prepare(index, 0);
            if (!work.finish(index)) return;
        }
        return;
    }
    // A smaller window would leave workers idle, and zero would break index % window.
    if (window < static_cast<size_t>(jobs)) window = static_cast<size_t>(jobs);
    Schedule schedule;
    schedule.ready.assign(window, 0);
    std::vector<std::thread> workers;
    for (int worker = 0; worker < jobs; ++worker) {
        workers.emplace_back(workerLoop, std::ref(work), std::ref(schedule), count, window, worker);
    }
    for (size_t index = 0; index < count; ++index) {
        {
            std::unique_lock<std::mutex> lock(schedule.mutex);
            schedule.changed.wait(lock, [&] { return schedule.ready[index % window] != 0; });
            // Cleared before finishing: the slot's next item can only start once finished has
            // moved on.
            schedule.ready[index % window] = 0;
        }
        bool goOn = work.finish(index);
        std::lock_guard<std::mutex> lock(schedule.mutex);
        schedule.finished = index + 1;
        if (!goOn) schedule.stopping = true;
        schedule.changed.notify_all();
        if (!goOn) break;
    }
    // Workers hold references to work and schedule, so they must end before this returns, also
    // after a stop.
    for (std::thread& worker : workers) worker.join();
}

}  // namespace morn::all
