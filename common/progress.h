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
//
// A run whose last phase is long work of another kind (allmorn's ZIM file)
// shows that phase instead once it begins, with its own count and total
// and how long is left at the phase's pace so far:
//
//     allmorn: ZIM file, 2400 of 9100 entries, about 3 min left
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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
    // Begins the run's last phase: from now on the line shows `phase`,
    // then how many `unit` of it are done of how many (phaseProgress), and
    // the time left, reckoned from the pace since the phase began.
    void beginPhase(const char* phase, const char* unit) {
        phase_ = phase;
        phaseUnit_ = unit;
        phaseStarted_ = false;
    }
    void phaseProgress(uint64_t done, uint64_t total) {
        phaseProgress(done, total, terminal_ >= 0 ? Clock::now() : Clock::time_point());
    }
    void phaseProgress(uint64_t done, uint64_t total, Clock::time_point now);

private:
    void update(Clock::time_point now);
    void drawPhase(Clock::time_point now);
    // Draws `line`, `length` characters of it written by snprintf into
    // `size`, with spaces over the rest of a longer line drawn before.
    void finishLine(char* line, size_t size, int length, Clock::time_point now);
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
    // The last phase, once begun: its name, its unit, where it stood when
    // first told and where it stands now.
    const char* phase_ = nullptr;
    const char* phaseUnit_ = nullptr;
    bool phaseStarted_ = false;
    Clock::time_point phaseStart_;
    uint64_t phaseFirstDone_ = 0;
    uint64_t phaseDone_ = 0;
    uint64_t phaseTotal_ = 0;
};

// The time left of a phase that has done `done` of `total` units, `done -
// firstDone` of them in `seconds`: "about 40 s left", "about 3 min left",
// "about 2 h 5 min left"; empty while too little is done to tell.
std::string timeLeft(uint64_t firstDone, uint64_t done, uint64_t total, double seconds);

// The descriptor a meter should draw on: standard error when it is a
// terminal, and -1 otherwise. With `outputOnStdout`, also -1 when standard
// output goes to that same terminal, since the line would tear the output.
int progressTerminal(bool outputOnStdout);

}  // namespace morn
