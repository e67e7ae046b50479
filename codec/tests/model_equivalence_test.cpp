// The fast models against the reference model: the same symbols fed to
// each must leave the very same tree, links, weights, orders and marks,
// after every symbol and across rebuilds. The model laid out by order is
// compared through its node-table form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "codec_test_support.h"
#include "huff_literal.h"
#include "huff_ranked.h"
#include "huff_update.h"

namespace morn {
namespace {

std::string firstDifference(const HuffTree& fast, const HuffTree& reference) {
    if (fast.nodeCount != reference.nodeCount) return "nodeCount";
    for (int index = 0; index < reference.nodeCount; ++index) {
        const HuffNode& a = fast.nodes[index];
        const HuffNode& b = reference.nodes[index];
        if (a.parent != b.parent || a.child0 != b.child0 || a.child1 != b.child1 || a.weight != b.weight ||
            a.order != b.order || a.kind != b.kind || a.value != b.value || a.mark != b.mark) {
            return "node " + std::to_string(index);
        }
    }
    for (int order = 1; order <= reference.nodeCount; ++order) {
        if (fast.orderIndex[order] != reference.orderIndex[order])
            return "orderIndex " + std::to_string(order);
    }
    return "";
}

// Symbol number 0..313 to the leaf that currently holds it.
int leafOf(const HuffTree& tree, int symbol) {
    return symbol < 256 ? test::leafIndex(tree, Literal, static_cast<uint8_t>(symbol))
                        : test::leafIndex(tree, Length, static_cast<uint8_t>(symbol - 256 + kMinMatchLength));
}

// The decoder's shortcut, which the update keeps, against a walk from the
// root: for each value of the first kPrefixBits bits, following that many
// of them as the shortcut says must pass only inner nodes and end where
// the shortcut ends. (A leaf there may
// since have become an inner node: the walk then goes on from it.)
std::string prefixDifference(const RankedTree& ranked) {
    for (int prefix = 0; prefix < 1 << kPrefixBits; ++prefix) {
        int rank = kRootRank;
        for (int depth = 0; depth < ranked.prefix[prefix].bits; ++depth) {
            if (ranked.content[rank].symbol != kNoSymbol)
                return "leaf inside prefix " + std::to_string(prefix);
            rank = ranked.content[rank].child[(prefix >> (kPrefixBits - 1 - depth)) & 1];
        }
        if (ranked.prefix[prefix].rank != rank) return "prefix " + std::to_string(prefix);
    }
    return "";
}

struct Pattern {
    const char* name;
    int length;
    std::function<int(int, uint32_t)> symbol;  // position, random number -> symbol 0..313
};

TEST(ModelEquivalence, SameTreeAfterEverySymbol) {
    const Pattern patterns[] = {
        {"uniform", 60000, [](int, uint32_t random) { return static_cast<int>(random % kSymbolCount); }},
        {"skewed", 80000,
         [](int, uint32_t random) {
             uint32_t pick = random % 1000;
             return static_cast<int>(pick < 700   ? pick % 6
                                     : pick < 900 ? 256 + pick % 20
                                                  : pick % kSymbolCount);
         }},
        {"one symbol", 70000, [](int, uint32_t) { return 0x41; }},
        {"alternating pair", 70000, [](int position, uint32_t) { return position % 2 ? 0x20 : 300; }},
        {"drifting", 80000,
         [](int position, uint32_t random) {
             return static_cast<int>((position / 5000 * 37 + random % 9) % kSymbolCount);
         }},
    };
    auto fast = std::make_unique<HuffTree>();
    auto reference = std::make_unique<HuffTree>();
    auto ranked = std::make_unique<RankedTree>();
    auto rankedScratch = std::make_unique<HuffTree>();
    auto rankedSeen = std::make_unique<HuffTree>();
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        hufInitTree(*fast);
        hufInitTree(*reference);
        rankedFromTree(*ranked, *reference);
        uint32_t random = 2463534242u;
        for (int position = 0; position < pattern.length; ++position) {
            random ^= random << 13, random ^= random >> 17, random ^= random << 5;
            int symbol = pattern.symbol(position, random);
            rankedToTree(*rankedSeen, *ranked);
            rankedUpdate(*ranked, rankedSeen->nodes[leafOf(*rankedSeen, symbol)].order, *rankedScratch);
            hufUpdate(*fast, leafOf(*fast, symbol), 0, nullptr);
            literal::hufUpdate(*reference, leafOf(*reference, symbol), 0, nullptr);
            ASSERT_EQ(firstDifference(*fast, *reference), "") << "after symbol " << position;
            rankedToTree(*rankedSeen, *ranked);
            ASSERT_EQ(firstDifference(*rankedSeen, *reference), "") << "by order, after symbol " << position;
            ASSERT_EQ(prefixDifference(*ranked), "") << "after symbol " << position;
        }
    }
}

// Rebuilds from many reachable trees, whatever their root weight: the two
// rebuilds must agree on every node.
TEST(ModelEquivalence, RebuildFromManyStates) {
    auto state = std::make_unique<HuffTree>();
    auto fast = std::make_unique<HuffTree>();
    auto reference = std::make_unique<HuffTree>();
    hufInitTree(*state);
    uint32_t random = 88172645u;
    int rebuilds = 0;
    for (int position = 0; rebuilds < 2000; ++position) {
        random ^= random << 13, random ^= random >> 17, random ^= random << 5;
        // Phases of different skew keep the weights varied and tied.
        int phase = position / 20000 % 4;
        int symbol = phase == 0   ? static_cast<int>(random % kSymbolCount)
                     : phase == 1 ? static_cast<int>(random % 7)
                     : phase == 2 ? static_cast<int>(256 + random % 58)
                                  : static_cast<int>(random % 2 ? random % 40 : 200);
        hufUpdate(*state, leafOf(*state, symbol), 0, nullptr);
        if (position % 97 != 0) continue;
        std::memcpy(fast.get(), state.get(), sizeof(HuffTree));
        std::memcpy(reference.get(), state.get(), sizeof(HuffTree));
        int leaf = leafOf(*state, symbol);
        int newLeaf = hufRebuildTree(*fast, leaf);
        literal::hufRebuildTree(*reference);
        ASSERT_EQ(firstDifference(*fast, *reference), "") << "rebuild " << rebuilds;
        ASSERT_EQ(newLeaf, leafOf(*reference, symbol));
        ++rebuilds;
    }
}

}  // namespace
}  // namespace morn
