// The decoder's model against the reference model: the same symbols fed to
// each must leave the very same tree, links, weights, orders and marks,
// after every symbol and across rebuilds, seen as node tables. The plain
// decode's update, which leaves the marks be, must agree on all the rest.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "codec_test_support.h"
#include "model/huff_model.h"
#include "reference_model.h"

namespace morn {
namespace {

using test::orderOfSymbol;
using test::Symbol;
using test::symbolNumbered;

// The decoder's shortcut, which the update keeps, against a walk from the
// root: for each value of the first prefixBits bits, following that many
// of them as the shortcut says must pass only inner nodes and end where the
// shortcut ends. (A leaf there may since have become an inner node: the
// walk then goes on from it.)
std::string prefixDifference(const OrderedTree& tree) {
    const int bits = tree.prefixBits;
    if (bits < kMinPrefixBits || bits > kMaxPrefixBits) return "depth " + std::to_string(bits);
    for (int prefix = 0; prefix < 1 << bits; ++prefix) {
        int order = kRootOrder;
        for (int depth = 0; depth < tree.prefix[prefix].bits; ++depth) {
            if (isLeafAt(tree, order)) return "leaf inside prefix " + std::to_string(prefix);
            order = tree.node[order].child[(prefix >> (bits - 1 - depth)) & 1];
        }
        if (tree.prefix[prefix].order != order) return "prefix " + std::to_string(prefix);
    }
    return "";
}

void clearMarks(HuffTree& tree) {
    for (int index = 0; index < tree.nodeCount; ++index) tree.nodes[index].mark = 0;
}

struct Pattern {
    const char* name;
    int length;
    std::function<int(int, uint32_t)> symbol;  // position, random number -> symbol number 0..313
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
    auto tree = std::make_unique<OrderedTree>();
    auto plain = std::make_unique<OrderedTree>();
    auto reference = std::make_unique<HuffTree>();
    auto view = std::make_unique<HuffTree>();
    auto unmarked = std::make_unique<HuffTree>();
    std::set<int> depthsSeen;  // of the shortcut, which follows its cost
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        hufInitTree(*tree);
        hufInitTree(*plain);
        hufInitTree(*reference);
        uint32_t random = 2463534242u;
        for (int position = 0; position < pattern.length; ++position) {
            random ^= random << 13, random ^= random >> 17, random ^= random << 5;
            Symbol symbol = symbolNumbered(pattern.symbol(position, random));
            hufUpdate(*tree, orderOfSymbol(*tree, symbol));
            reference::hufUpdate(*reference, reference::findLeaf(*reference, symbol.kind, symbol.value),
                                 nullptr);
            hufDecodeUpdate(*plain, orderOfSymbol(*plain, symbol));
            reference::nodeTableOf(*view, *tree);
            ASSERT_TRUE(*view == *reference) << "after symbol " << position;
            ASSERT_EQ(prefixDifference(*tree), "") << "after symbol " << position;
            reference::nodeTableOf(*view, *plain);
            *unmarked = *reference;
            clearMarks(*view);
            clearMarks(*unmarked);
            ASSERT_TRUE(*view == *unmarked) << "plain decode's update, after symbol " << position;
            ASSERT_EQ(prefixDifference(*plain), "") << "plain decode's update, after symbol " << position;
            depthsSeen.insert(tree->prefixBits);
        }
    }
    EXPECT_GT(depthsSeen.size(), 1u);
}

// Rebuilds from many reachable trees, whatever their root weight: the two
// rebuilds must agree on every node.
TEST(ModelEquivalence, RebuildFromManyStates) {
    auto state = std::make_unique<OrderedTree>();
    auto rebuilt = std::make_unique<OrderedTree>();
    auto reference = std::make_unique<HuffTree>();
    auto view = std::make_unique<HuffTree>();
    hufInitTree(*state);
    uint32_t random = 88172645u;
    int rebuilds = 0;
    for (int position = 0; rebuilds < 2000; ++position) {
        random ^= random << 13, random ^= random >> 17, random ^= random << 5;
        // Phases of different skew keep the weights varied and tied.
        int phase = position / 20000 % 4;
        int number = phase == 0   ? static_cast<int>(random % kSymbolCount)
                     : phase == 1 ? static_cast<int>(random % 7)
                     : phase == 2 ? static_cast<int>(256 + random % 58)
                                  : static_cast<int>(random % 2 ? random % 40 : 200);
        Symbol symbol = symbolNumbered(number);
        hufUpdate(*state, orderOfSymbol(*state, symbol));
        if (position % 97 != 0) continue;
        *rebuilt = *state;
        reference::nodeTableOf(*reference, *state);
        int newOrder = hufRebuildTree(*rebuilt, orderOfSymbol(*state, symbol));
        reference::hufRebuildTree(*reference);
        reference::nodeTableOf(*view, *rebuilt);
        ASSERT_TRUE(*view == *reference) << "rebuild " << rebuilds;
        ASSERT_EQ(newOrder,
                  reference->nodes[reference::findLeaf(*reference, symbol.kind, symbol.value)].order);
        ASSERT_EQ(prefixDifference(*rebuilt), "") << "rebuild " << rebuilds;
        ++rebuilds;
    }
}

}  // namespace
}  // namespace morn
