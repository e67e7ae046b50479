// Items decoded on several threads and finished in their own order.
//
// Workers take item numbers in turn and prepare each item on their own
// (decode, convert, write under a temporary name); the calling thread then
// finishes the items strictly in number order (renames, counts, report), so
// that everything observable is the same as on one thread, including which
// of two items of the same name wins. At most `window` items are prepared
// ahead of the next one to finish, which bounds the memory in flight.
#pragma once

#include <cstddef>

namespace morn::all {

class OrderedWork {
public:
    virtual ~OrderedWork() = default;
    // Prepares item `index` on thread `worker` (0 .. jobs - 1) into the slot
    // index % window; called at most once per item, from any thread.
    virtual void prepare(size_t index, int worker) = 0;
    // Finishes item `index` on the calling thread, in order. False stops the
    // run: no later item is finished, and prepared ones are dropped.
    virtual bool finish(size_t index) = 0;
};

// Runs items 0 .. count - 1. With one job everything runs on the calling
// thread, item after item.
void runOrdered(OrderedWork& work, size_t count, int jobs, size_t window);

}  // namespace morn::all
