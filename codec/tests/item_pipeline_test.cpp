// The ordered pipeline on its own: whatever the number of workers and the
// budget, the steps a program sees are those of the one-thread loop, in
// the same order, and the run stops where that loop stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_pipeline.h"

namespace morn {
namespace {

// What item n is, as the fake archive says.
enum class Kind { kPlain, kEnd, kAlone, kStop, kAliased, kHuge };

struct FakeDecoder : ItemDecoder {
    void decode(AheadItem& item) override {
        // Work of a varying length, so that items finish out of order.
        uint32_t sum = 0;
        // Items 0, 5 and 10 do no rounds, while item 4 does 8000.
        for (int round = 0; round < (item.number % 5) * 2000; ++round) sum = sum * 31 + round;
        // The masked sum is 0, so the byte is the item number alone, the same value runAlone logs
        // without decoding.
        item.output.assign(1, static_cast<uint8_t>(item.number + (sum & 0)));
    }
};

// commit and runAlone write the same text for the same item, so a threaded log can be compared
// directly with that of a plain loop.
class FakeProgram : public ItemProgram {
public:
    explicit FakeProgram(std::vector<Kind> kinds) : kinds_(std::move(kinds)) {}
    std::vector<std::string> log;

    std::unique_ptr<ItemDecoder> makeDecoder() override { return std::make_unique<FakeDecoder>(); }
    ReadAhead readAhead(AheadItem& item) override {
        Kind kind = kindOf(item.number);
        if (kind == Kind::kEnd) return ReadAhead::kEnd;
        if (kind == Kind::kAlone) return ReadAhead::kAlone;
        item.stored.assign(100, 0);
        // A plain item's 100 stored bytes and bound of 1000 add up to 1100, the smallest budget
        // tried below.
        item.outputBound = kind == Kind::kHuge ? int64_t{1} << 40 : 1000;
        return ReadAhead::kItem;
    }
    ItemStep commit(AheadItem& item) override {
        Kind kind = kindOf(item.number);
        // Returns before logging: the item is left to runAlone, which treats this kind as plain,
        // so it must not be in the log already.
        if (kind == Kind::kAliased) return ItemStep::kAloneFromHere;
        log.push_back("item " + std::to_string(item.number) + ":" + std::to_string(item.output.at(0)));
        return kind == Kind::kStop ? ItemStep::kStop : ItemStep::kNext;
    }
    ItemStep runAlone(int32_t number) override {
        Kind kind = kindOf(number);
        // An end stops without a log entry, whereas a stop logs its item first: kEnd at 17 leaves
        // 17 entries, kStop at 23 leaves 24.
        if (kind == Kind::kEnd) return ItemStep::kStop;
        log.push_back("item " + std::to_string(number) + ":" + std::to_string(static_cast<uint8_t>(number)));
        return kind == Kind::kStop ? ItemStep::kStop : ItemStep::kNext;
    }

private:
    Kind kindOf(int32_t number) const {
        // Numbers past the list count as the end, so the plain archive stops after item 59 and
        // reading further ahead stays in bounds.
        return static_cast<size_t>(number) < kinds_.size() ? kinds_[static_cast<size_t>(number)] : Kind::kEnd;
    }
    std::vector<Kind> kinds_;
};

TEST(ItemPipeline, StepsComeInTheOneThreadOrder) {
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
        // The loop condition does all the work: it runs items one by one until a step other than
        // kNext, leaving the expected log.
        for (int32_t n = 0; alone.runAlone(n) == ItemStep::kNext; ++n) {
        }
        for (int workers : {1, 2, 4}) {
            for (int64_t budget : {int64_t{1100}, int64_t{5000}, kPipelineBudget}) {
                SCOPED_TRACE("archive " + std::to_string(archive) + ", " + std::to_string(workers) +
                             " workers, budget " + std::to_string(budget));
                // Each run needs a fresh program, since the log only grows.
                FakeProgram threaded(archives[archive]);
                runItemPipeline(threaded, workers, budget);
                EXPECT_EQ(threaded.log, alone.log);
            }
        }
    }
}

TEST(ItemPipeline, BoundsAndThreadCounts) {
    EXPECT_EQ(decodedBound(0, 1000), 0);
    EXPECT_EQ(decodedBound(-5, 1000), 0);
    // A final match is copied whole, so one of 60 bytes starting at the last wanted byte
    // overshoots by 59: 100 + 59 = 159.
    EXPECT_EQ(decodedBound(100, 1000), 159);
    // For a huge claimed length the stored size sets the limit instead, here 540.
    EXPECT_EQ(decodedBound(INT32_MAX, 10), 48 * 10 + 60);
    int threads = -1;
    EXPECT_TRUE(parseThreadCount("0", &threads));
    EXPECT_EQ(threads, 0);
    EXPECT_TRUE(parseThreadCount("99999999999999", &threads));
    // An oversized count is accepted but capped, not refused.
    EXPECT_EQ(threads, 1024);
    for (const char* bad : {"", "x", "-1", "2x", " 2"}) EXPECT_FALSE(parseThreadCount(bad, &threads)) << bad;
    EXPECT_FALSE(parseThreadCount(nullptr, &threads));
    EXPECT_GE(threadsFor(0), 1);
    EXPECT_EQ(threadsFor(3), 3);
}

}  // namespace
}  // namespace morn
