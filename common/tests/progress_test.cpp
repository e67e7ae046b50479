// The progress line as a terminal receives it: quiet for the first second,
// then redrawn in place at most five times a second, and erased.
#include <gtest/gtest.h>
#include <unistd.h>

#include "progress.h"
#include "terminal_run.h"

namespace morn {
namespace {

using std::chrono::milliseconds;
using Clock = ProgressMeter::Clock;

TEST(ProgressMeter, DrawsAfterASecondRedrawsInPlaceAndErases) {
    test::PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    Clock::time_point start = Clock::now();
    {
        ProgressMeter meter(terminal.slave, "pixmorn", "pictures", 10, start);
        meter.itemDone(1000, start + milliseconds(900));
        EXPECT_EQ(terminal.readAvailable(), "");

        meter.itemDone(2000, start + milliseconds(1500));
        EXPECT_EQ(terminal.readAvailable(), "\rpixmorn: 2 of 10 pictures, 3.0 kB, 2.0 kB/s");
        meter.itemDone(500, start + milliseconds(1600));  // too soon to redraw
        EXPECT_EQ(terminal.readAvailable(), "");

        // A shorter line covers the end of the longer one with spaces.
        meter.itemDone(0, start + milliseconds(35000));
        EXPECT_EQ(terminal.readAvailable(), "\rpixmorn: 4 of 10 pictures, 3.5 kB, 100 B/s ");

        meter.erase();
        EXPECT_EQ(terminal.readAvailable(), "\r" + std::string(43, ' ') + "\r");
        meter.erase();
        EXPECT_EQ(terminal.readAvailable(), "");

        // Drawn again at the next item after an erase; the line goes away
        // with the meter.
        meter.itemDone(1'500'000, start + milliseconds(36000));
        EXPECT_EQ(terminal.readAvailable(), "\rpixmorn: 5 of 10 pictures, 1.5 MB, 41.8 kB/s");
    }
    EXPECT_EQ(terminal.readAvailable(), "\r" + std::string(44, ' ') + "\r");
}

// Without a total the line counts the items alone, and is erased with the
// meter all the same.
TEST(ProgressMeter, UnknownTotalCountsAlone) {
    test::PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    Clock::time_point start = Clock::now();
    {
        ProgressMeter meter(terminal.slave, "boxmorn", "streams", 0, start);
        meter.itemDone(12, start + milliseconds(2000));
        EXPECT_EQ(terminal.readAvailable(), "\rboxmorn: 1 streams, 12 B, 6 B/s");
    }
    EXPECT_EQ(terminal.readAvailable(), "\r" + std::string(31, ' ') + "\r");
}

// A run's last phase takes the line over at once, even within the fifth
// of a second since the last draw: its name, then its count and total, and
// the time left at the pace since the phase was first told where it
// stood; work done before that does not make the pace look faster.
TEST(ProgressMeter, PhaseShowsItsCountTotalAndTimeLeft) {
    test::PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    Clock::time_point start = Clock::now();
    {
        ProgressMeter meter(terminal.slave, "allmorn", "items", 0, start);
        meter.itemDone(100, start + milliseconds(1500));
        EXPECT_EQ(terminal.readAvailable(), "\rallmorn: 1 items, 100 B, 67 B/s");
        meter.beginPhase("ZIM file", "entries");
        meter.phaseProgress(400, 1000, start + milliseconds(1600));
        EXPECT_EQ(terminal.readAvailable(), "\rallmorn: ZIM file, 400 of 1000 entries");
        // 100 more in 10 s: 500 left take 50 s.
        meter.phaseProgress(500, 1000, start + milliseconds(11600));
        EXPECT_EQ(terminal.readAvailable(), "\rallmorn: ZIM file, 500 of 1000 entries, about 50 s left");
        // The total may grow as more is given: 200 in 20 s, 2400 left.
        meter.phaseProgress(600, 3000, start + milliseconds(21600));
        EXPECT_EQ(terminal.readAvailable(), "\rallmorn: ZIM file, 600 of 3000 entries, about 4 min left");
    }
    EXPECT_EQ(terminal.readAvailable(), "\r" + std::string(56, ' ') + "\r");
}

TEST(ProgressMeter, TimeLeft) {
    struct Case {
        uint64_t firstDone, done, total;
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, 10, 20, 10, "about 10 s left"},
        {0, 10, 10, 10, "about 1 s left"},  // done, but not yet ended: never "0 s"
        {0, 1, 7, 30, "about 3 min left"},
        {100, 200, 1000, 600, "about 1 h 20 min left"},
        {0, 10, 20, 1.5, ""},       // too soon to tell a pace
        {50, 50, 100, 30, ""},      // nothing done since the phase began
        {0, 30, 20, 10, ""},        // more done than the total: no guess
        {0, 1, 1'000'000, 10, ""},  // beyond any use
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeLeft(c.firstDone, c.done, c.total, c.seconds), c.expected)
            << c.firstDone << " " << c.done << " " << c.total << " " << c.seconds;
}

// A meter given no terminal (-1) draws nothing, not even on standard error
// when that is a terminal: the programs pass -1 when the line would tear
// their output, and it must stay off the screen then, long run or not.
TEST(ProgressMeter, WithoutATerminalDrawsNothing) {
    test::PseudoTerminal terminal;
    ASSERT_GE(terminal.master, 0);
    int savedErr = ::dup(STDERR_FILENO);
    ASSERT_GE(savedErr, 0);
    ::dup2(terminal.slave, STDERR_FILENO);
    Clock::time_point start = Clock::now() - std::chrono::seconds(10);
    {
        ProgressMeter silent(-1, "boxmorn", "streams", 0, start);
        silent.itemDone(12, start + milliseconds(2000));
        silent.addBytes(4096);
        silent.itemDone(0, start + milliseconds(9000));
        silent.beginPhase("ZIM file", "entries");
        silent.phaseProgress(1, 2);
        silent.erase();
    }
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    EXPECT_EQ(terminal.readAvailable(), "");
}

// Standard error must be a terminal, and for a program whose output proper
// goes to standard output, not the very terminal that output goes to.
TEST(ProgressMeter, ChoosesTheTerminal) {
    test::PseudoTerminal terminal;
    test::PseudoTerminal other;
    ASSERT_GE(terminal.master, 0);
    ASSERT_GE(other.master, 0);
    int savedOut = ::dup(STDOUT_FILENO);
    int savedErr = ::dup(STDERR_FILENO);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    struct Case {
        int err;
        int out;
        bool outputOnStdout;
        int expected;
    };
    const Case cases[] = {
        {pipeEnds[1], pipeEnds[1], false, -1},
        {terminal.slave, pipeEnds[1], true, STDERR_FILENO},
        {terminal.slave, terminal.slave, true, -1},
        {terminal.slave, terminal.slave, false, STDERR_FILENO},
        {terminal.slave, other.slave, true, STDERR_FILENO},
    };
    int results[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        ::dup2(cases[i].out, STDOUT_FILENO);
        ::dup2(cases[i].err, STDERR_FILENO);
        results[i] = progressTerminal(cases[i].outputOnStdout);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
    }
    ::close(savedOut);
    ::close(savedErr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(results[i], cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace morn
