/*
 * Draws, redraws and wipes a one-line progress report on a terminal descriptor. Reports of
 * finished work reach update(), which drops those that come too early or too soon after the last
 * drawing; draw() then composes the run's own line or, once a phase has begun, hands over to
 * drawPhase(). Both end in finishLine(), which pads, writes and records the width in shownLength_.
 * That width ties the steps together: the next drawing and erase() use it to know how much to
 * blank, and zero means nothing is on the screen.
 */
#include "progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morn {

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawTime = std::chrono::milliseconds(200);

void writeAll(int descriptor, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(descriptor, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the line is a courtesy: a failure to show it is no failure
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// "532 B", "12.3 kB", "4.5 MB", "1.2 GB": decimal units, as the rates that
// the benchmarks print.
void formatBytes(char* text, size_t size, double bytes) {
    static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    // Stops at TB, the last entry of kUnits, however large the number. 12345 is divided once and
    // prints as "12.3 kB".
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    std::snprintf(text, size, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
}

}  // namespace

// The name and unit are kept as pointers, not copied, so the strings must outlive the meter.
ProgressMeter::ProgressMeter(int terminal, const char* programName, const char* unit, uint64_t total,
                             Clock::time_point start)
    : terminal_(terminal), programName_(programName), unit_(unit), total_(total), start_(start) {}

void ProgressMeter::update(Clock::time_point now) {
    if (now - start_ < kQuietTime) return;
    // After erase() the width is zero, so this wait is skipped and the line returns with the next
    // report.
    if (shownLength_ > 0 && now - lastDraw_ < kRedrawTime) return;
    draw(now);
}

void ProgressMeter::phaseProgress(uint64_t done, uint64_t total, Clock::time_point now) {
    const bool first = !phaseStarted_;
    // The first report only sets the baseline: units already done by then don't count towards the
    // pace.
    if (first) {
        phaseStarted_ = true;
        phaseStart_ = now;
        phaseFirstDone_ = done;
    }
    phaseDone_ = done;
    phaseTotal_ = total;
    if (terminal_ < 0) return;
    // The line turns to the phase at once, however recently it was drawn.
    if (first && now - start_ >= kQuietTime)
        draw(now);
    else
        update(now);
}

std::string timeLeft(uint64_t firstDone, uint64_t done, uint64_t total, double seconds) {
    // A pace taken over less than this is noise.
    constexpr double kLeastSeconds = 2;
    // These tests also guard the arithmetic below: done equal to firstDone would divide by zero,
    // and done above total would wrap the unsigned subtraction.
    if (done <= firstDone || done > total || seconds < kLeastSeconds) return "";
    // With 2400 of 9100 done from 0 in 60 s, 60 * 6700 / 2400 gives 167.5 s, shown as "about 3 min
    // left".
    const double left = seconds * static_cast<double>(total - done) / static_cast<double>(done - firstDone);
    char text[64];
    if (left < 60) {
        std::snprintf(text, sizeof text, "about %.0f s left", left < 1 ? 1 : left);
    } else if (left < 3600) {
        std::snprintf(text, sizeof text, "about %.0f min left", left / 60);
    } else if (left < 100 * 3600) {
        // Rounded to whole minutes before the split, so the minutes never read 60: 7190 s becomes
        // 120 minutes, "2 h 0 min".
        const long minutes = static_cast<long>(left / 60 + 0.5);
        std::snprintf(text, sizeof text, "about %ld h %ld min left", minutes / 60, minutes % 60);
    } else {
        return "";
    }
    return text;
}

void ProgressMeter::drawPhase(Clock::time_point now) {
    char line[256];
    int length;
    // Items or bytes reported between beginPhase() and the first phaseProgress() can bring a
    // drawing here, with no counts to show yet.
    if (!phaseStarted_) {
        length = std::snprintf(line, sizeof line, "\r%s: %s", programName_, phase_);
    } else {
        const std::string left = timeLeft(phaseFirstDone_, phaseDone_, phaseTotal_,
                                          std::chrono::duration<double>(now - phaseStart_).count());
        length = std::snprintf(line, sizeof line, "\r%s: %s, %llu of %llu %s%s%s", programName_, phase_,
                               static_cast<unsigned long long>(phaseDone_),
                               static_cast<unsigned long long>(phaseTotal_), phaseUnit_,
                               left.empty() ? "" : ", ", left.c_str());
    }
    finishLine(line, sizeof line, length, now);
}

void ProgressMeter::draw(Clock::time_point now) {
    if (phase_ != nullptr) {
        drawPhase(now);
        return;
    }
    double seconds = std::chrono::duration<double>(now - start_).count();
    char written[32];
    char rate[32];
    formatBytes(written, sizeof written, static_cast<double>(bytes_));
    // No division by zero: both callers draw only once kQuietTime has passed since start_.
    formatBytes(rate, sizeof rate, static_cast<double>(bytes_) / seconds);
    char count[64];
    if (total_ > 0) {
        std::snprintf(count, sizeof count, "%llu of %llu", static_cast<unsigned long long>(done_),
                      static_cast<unsigned long long>(total_));
    } else {
        std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(done_));
    }
    char line[256];
    int length =
        std::snprintf(line, sizeof line, "\r%s: %s %s, %s, %s/s", programName_, count, unit_, written, rate);
    finishLine(line, sizeof line, length, now);
}

void ProgressMeter::finishLine(char* line, size_t size, int length, Clock::time_point now) {
    if (length < 0) return;
    // snprintf returns the length the full text would have had, so a cut line is brought back to
    // what the buffer holds.
    if (static_cast<size_t>(length) >= size) length = static_cast<int>(size) - 1;
    // The leading carriage return takes no column.
    int textLength = length - 1;
    // Spaces over the rest of a longer line drawn before.
    while (textLength < shownLength_ && static_cast<size_t>(length) + 1 < size) {
        line[length++] = ' ';
        ++textLength;
    }
    writeAll(terminal_, line, static_cast<size_t>(length));
    // Padding counts as shown: a 35-column text over a 40-column one leaves 40 here, until erase()
    // resets it.
    shownLength_ = textLength;
    lastDraw_ = now;
}

void ProgressMeter::erase() {
    if (shownLength_ == 0) return;
    char line[258];
    size_t length = 0;
    line[length++] = '\r';
    for (int i = 0; i < shownLength_ && length + 1 < sizeof line; ++i) line[length++] = ' ';
    // The second return leaves the cursor at the line's start for whatever is printed next.
    line[length++] = '\r';
    writeAll(terminal_, line, length);
    shownLength_ = 0;
}

int progressTerminal(bool outputOnStdout) {
    if (!::isatty(STDERR_FILENO)) return -1;
    if (outputOnStdout && ::isatty(STDOUT_FILENO)) {
        struct stat errorStatus;
        struct stat outputStatus;
        if (::fstat(STDERR_FILENO, &errorStatus) != 0 || ::fstat(STDOUT_FILENO, &outputStatus) != 0)
            return -1;
        // Equal device numbers mean both streams reach the same terminal; if either can't be
        // examined, no line is drawn.
        if (errorStatus.st_rdev == outputStatus.st_rdev) return -1;
    }
    return STDERR_FILENO;
}

}  // namespace morn
