// The ordered pipeline on its own: whatever the number of workers and the
// budget, the steps a program sees are those of the one-thread loop, in
// the same order, and the run stops where that loop stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordered_pipeline.h"
#include "thread_count.h"

namespace morn {
namespace {

// What item n is, as the fake archive says.
enum class Kind { kPlain, kEnd, kAlone, kStop, kAliased, kHuge };

struct FakeItem : PipelineItem {
    std::vector<uint8_t> output;
};

// The byte a worker leaves depends on the item's number alone, so a log line shows that the right
// item was worked on, whichever thread did it.
struct FakeWorker : PipelineWorker {
    void work(PipelineItem& pipelineItem) override {
        FakeItem& item = static_cast<FakeItem&>(pipelineItem);
        // Work of a varying length, so that items finish out of order.
        uint32_t sum = 0;
        // Item 9 does 8000 rounds and item 10 does none, so with several workers 10 can finish
        // before 9.
        for (int round = 0; round < (item.number % 5) * 2000; ++round) sum = sum * 31 + round;
        item.output.assign(1, static_cast<uint8_t>(item.number + (sum & 0)));
    }
};

// Plays an archive described by a list of kinds, and logs a line per item from settle() or
// runAlone(). Both write the same text for the same number, so two logs compare equal whichever
// way an item went.
class FakeProgram : public PipelineProgram {
public:
    explicit FakeProgram(std::vector<Kind> kinds) : kinds_(std::move(kinds)) {}
    std::vector<std::string> log;

    std::unique_ptr<PipelineWorker> makeWorker() override { return std::make_unique<FakeWorker>(); }
    ItemRead read(int64_t number, std::unique_ptr<PipelineItem>& item) override {
        Kind kind = kindOf(number);
        if (kind == Kind::kEnd) return ItemRead::kEnd;
        if (kind == Kind::kAlone) return ItemRead::kAlone;
        item = std::make_unique<FakeItem>();
        // Claimed sizes, with no memory behind them: 1100 exactly equals the smallest budget
        // tested, while 2^40 is far past both 1100 and 5000.
        item->bytesHeld = kind == Kind::kHuge ? int64_t{1} << 40 : 1100;
        return ItemRead::kItem;
    }
    ItemStep settle(PipelineItem& pipelineItem) override {
        FakeItem& item = static_cast<FakeItem&>(pipelineItem);
        Kind kind = kindOf(item.number);
        // Nothing is logged here, yet the expected log has this item, so the pipeline has to give
        // the same number to runAlone().
        if (kind == Kind::kAliased) return ItemStep::kAloneFromHere;
        // at(0) throws when the output is empty, so an item settled with no work done on it cannot
        // pass unseen.
        log.push_back("item " + std::to_string(item.number) + ":" + std::to_string(item.output.at(0)));
        return kind == Kind::kStop ? ItemStep::kStop : ItemStep::kNext;
    }
    ItemStep runAlone(int64_t number) override {
        Kind kind = kindOf(number);
        if (kind == Kind::kEnd) return ItemStep::kStop;
        log.push_back("item " + std::to_string(number) + ":" + std::to_string(static_cast<uint8_t>(number)));
        return kind == Kind::kStop ? ItemStep::kStop : ItemStep::kNext;
    }

private:
    Kind kindOf(int64_t number) const {
        // Numbers past the list read as the end, so 60 plain kinds end at item 60 without a kEnd
        // of their own.
        return static_cast<size_t>(number) < kinds_.size() ? kinds_[static_cast<size_t>(number)] : Kind::kEnd;
    }
    std::vector<Kind> kinds_;
};

TEST(OrderedPipeline, StepsComeInTheOneThreadOrder) {
    using K = Kind;
    std::vector<K> plain(60, K::kPlain);
    auto with = [&](std::vector<std::pair<int, K>> changes) {
        std::vector<K> kinds = plain;
        for (auto [number, kind] : changes) kinds[static_cast<size_t>(number)] = kind;
        return kinds;
    };
    const std::vector<std::vector<K>> archives = {
        plain,
        with({{17, K::kEnd}}),
        with({{0, K::kEnd}}),
        with({{23, K::kStop}}),
        with({{5, K::kAlone}, {6, K::kAlone}, {40, K::kAlone}}),
        with({{12, K::kHuge}, {30, K::kStop}}),
        with({{9, K::kAliased}, {20, K::kStop}}),
        with({{9, K::kAlone}, {10, K::kEnd}}),
    };
    for (size_t archive = 0; archive < archives.size(); ++archive) {
        FakeProgram alone(archives[archive]);
        // The reference run: runAlone() does the logging, so the body is empty. With kStop at 23
        // it leaves 24 lines, items 0 to 23; with kEnd at 0 it leaves none.
        for (int64_t n = 0; alone.runAlone(n) == ItemStep::kNext; ++n) {
        }
        for (int workers : {1, 2, 4}) {
            for (int64_t budget : {int64_t{1100}, int64_t{5000}, kPipelineBudget}) {
                SCOPED_TRACE("archive " + std::to_string(archive) + ", " + std::to_string(workers) +
                             " workers, budget " + std::to_string(budget));
                FakeProgram threaded(archives[archive]);
                // The item limit is one that no list here reaches, so the kinds alone decide where
                // the run stops.
                runOrderedPipeline(threaded, workers, INT32_MAX, budget);
                EXPECT_EQ(threaded.log, alone.log);
            }
        }
    }
}

TEST(OrderedPipeline, StopsAtItsItemLimit) {
    FakeProgram program(std::vector<Kind>(60, Kind::kPlain));
    // The limit counts items, so 25 of the 60 means numbers 0 to 24.
    runOrderedPipeline(program, 3, 25);
    ASSERT_EQ(program.log.size(), 25u);
    EXPECT_EQ(program.log.back(), "item 24:24");
}

TEST(ThreadCount, OneParserForEveryProgram) {
    int threads = -1;
    std::string problem;
    EXPECT_TRUE(parseThreadCount("0", threads, problem));
    EXPECT_EQ(threads, 0);
    EXPECT_TRUE(parseThreadCount("5000", threads, problem));
    EXPECT_EQ(threads, kMostThreads);
    // Too large a number is no error: it is capped, even when it would not fit a 32-bit int.
    EXPECT_TRUE(parseThreadCount("99999999999999", threads, problem));
    EXPECT_EQ(threads, kMostThreads);
    for (const char* bad : {"x", "-1", "2x", " 2", "+3"}) {
        EXPECT_FALSE(parseThreadCount(bad, threads, problem)) << bad;
        EXPECT_EQ(problem, std::string("not a number of threads: ") + bad);
    }
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(parseThreadCount(none, threads, problem));
        EXPECT_EQ(problem, "-j needs a number");
    }
    EXPECT_GE(threadsFor(0), 1);
    EXPECT_EQ(threadsFor(3), 3);
}

// "-j4" takes its number from its own argument and "-j 4" from the next,
// which the parse then steps over; a "-j" at the end has none.
TEST(ThreadCount, JoinedOrNextArgument) {
    struct Case {
        std::vector<const char*> argv;  // the "-j" option is argv[1]
        bool taken;
        int threads;
        // Stays 1 when the option's own argument held the number or no next argument exists; 2
        // once the next was taken, even if it did not parse.
        int indexAfter;
    };
    const Case cases[] = {
        {{"prog", "-j4", "7"}, true, 4, 1},  {{"prog", "-j", "7", "x"}, true, 7, 2},
        {{"prog", "-j", "x"}, false, -1, 2}, {{"prog", "-j"}, false, -1, 1},
        {{"prog", "-j", ""}, false, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.argv));
        int index = 1;
        int threads = -1;
        std::string problem;
        // Adding 2 steps past "-j", leaving "4" or an empty text. The vectors hold no null after
        // the last argument, so for "prog", "-j" the count alone marks the end.
        EXPECT_EQ(takeThreadCount(c.argv[1] + 2, static_cast<int>(c.argv.size()), c.argv.data(), index,
                                  threads, problem),
                  c.taken);
        EXPECT_EQ(threads, c.threads);
        EXPECT_EQ(index, c.indexAfter);
    }
}

}  // namespace
}  // namespace morn
