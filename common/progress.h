// A progress line on standard error for long runs.
//
// A whole-archive run or an export can go on for many seconds with nothing
// to see when its output goes to files or a pipe. Once such a run has lasted
// a second, and only on a terminal, one line tells how far it is:
//
//     litmorn: 1200 of 5000 articles, 3.1 MB, 2.9 MB/s
//
// The line is redrawn in place a few times a second (a carriage return, the
// text, spaces over what is left of a longer line before it) and erased the
// same way before the program prints a message or ends, so nothing of it
// stays on the screen. The caller reports each item once it is done, from
// one thread; that costs a clock read.
#pragma once

#include <chrono>
#include <cstdint>

namespace morn {

class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on the descriptor `terminal`, or never when it is -1. `unit`
    // names the items in the plural; `total` is how many there are, 0 when
    // that is not known. The run is taken to start at `start`.
    ProgressMeter(int terminal, const char* programName, const char* unit, uint64_t total,
                  Clock::time_point start = Clock::now());
    ~ProgressMeter() { erase(); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // One item done, with `bytes` written for it.
    void itemDone(uint64_t bytes) { itemDone(bytes, terminal_ >= 0 ? Clock::now() : Clock::time_point()); }
    void itemDone(uint64_t bytes, Clock::time_point now) {
        ++done_;
        bytes_ += bytes;
        if (terminal_ >= 0) update(now);
    }
    // Bytes written for an item still under way: a long item (a large
    // stream) then shows progress of its own; its itemDone adds 0.
    void addBytes(uint64_t bytes) {
        bytes_ += bytes;
        if (terminal_ >= 0) update(Clock::now());
    }
    // Takes the line off the screen; the next update draws it again.
    void erase();
    // What the run is doing once its items are done ("writing the ZIM
    // file"), said at the end of the line; redrawn as time goes on.
    void showStage(const char* stage) {
        stage_ = stage;
        if (terminal_ >= 0) update(Clock::now());
    }

private:
    void update(Clock::time_point now);
    void draw(Clock::time_point now);

    int terminal_;
    const char* programName_;
    const char* unit_;
    uint64_t total_;
    uint64_t done_ = 0;
    uint64_t bytes_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    int shownLength_ = 0;  // characters of the line now on the screen; 0: none
    const char* stage_ = nullptr;
};

// The descriptor a meter should draw on: standard error when it is a
// terminal, and -1 otherwise. With `outputOnStdout`, also -1 when standard
// output goes to that same terminal, since the line would tear the output.
int progressTerminal(bool outputOnStdout);

}  // namespace morn
