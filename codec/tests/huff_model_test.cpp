// The adaptive model: the starting code, the exchange rule on the way up
// and the rebuild from halved weights, checked against concrete codes,
// weights and orders, on the decoder's model and on the reference alike.
#include <gtest/gtest.h>

#include <memory>

#include "codec_test_support.h"
#include "model/huff_model.h"
#include "reference_model.h"

namespace morn {
namespace {

using test::checkInvariants;
using test::codeString;
using test::ModelUnderTest;
using test::Symbol;
using test::symbolCode;

int leafOf(const HuffTree& tree, uint8_t kind, uint8_t value) {
    return reference::findLeaf(tree, kind, value);
}

class BothModels : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(HuffModel, BothModels, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "reference" : "decoder"; });

TEST_P(BothModels, StartingCodesAndOrders) {
    ModelUnderTest model(GetParam());
    const HuffTree& tree = model.tree();
    EXPECT_EQ(checkInvariants(tree), "");
    EXPECT_EQ(tree.nodes[kRootNode].weight, 314);
    EXPECT_EQ(tree.nodes[kRootNode].order, 627);
    EXPECT_EQ(tree.nodes[tree.nodes[kRootNode].child0].weight, 128);
    EXPECT_EQ(tree.nodes[tree.nodes[kRootNode].child1].weight, 186);

    struct Case {
        uint8_t kind;
        uint8_t value;
        const char* code;
        int order;
    };
    const Case cases[] = {
        {Literal, 0x74, "00000000", 117},  {Literal, 0xFF, "10001011", 256}, {Length, 3, "10001100", 257},
        {Length, 60, "11000101", 314},     {Literal, 0x00, "110001100", 1},  {Literal, 0x41, "111001101", 66},
        {Literal, 0x73, "111111111", 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "symbol " << int(c.kind) << ":" << int(c.value));
        EXPECT_EQ(symbolCode(tree, c.kind, c.value), c.code);
        EXPECT_EQ(tree.nodes[leafOf(tree, c.kind, c.value)].order, c.order);
    }
    // Each level takes one contiguous block of orders.
    const int firstOrderAtDepth[] = {627, 625, 621, 613, 597, 565, 501, 373, 117, 1};
    for (int depth = 0; depth <= 9; ++depth) {
        int node = tree.orderIndex[firstOrderAtDepth[depth]];
        EXPECT_EQ(codeString(tree, node).size(), static_cast<size_t>(depth)) << "depth " << depth;
    }
    EXPECT_EQ(tree.nodes[tree.orderIndex[315]].kind, Intermediate);
    EXPECT_EQ(tree.nodes[tree.orderIndex[315]].weight, 2);
}

TEST(HuffModel, BothModelsStartFromTheSameTree) {
    ModelUnderTest decoder(false);
    ModelUnderTest reference(true);
    EXPECT_TRUE(decoder.tree() == reference.tree());
}

// One symbol on the starting tree: where it and its partner end up.
TEST_P(BothModels, FirstSymbolExchanges) {
    struct Case {
        const char* name;
        Symbol symbol;
        Symbol partner;
        const char* symbolCodeAfter;
        int symbolOrderAfter;
        const char* partnerCodeAfter;
        int partnerOrderAfter;
        bool marked;
    };
    const Case cases[] = {
        // The highest order of weight 1 is the length 60.
        {"byte zero", {Literal, 0x00}, {Length, 60}, "11000101", 314, "110001100", 1, true},
        // The partner is the node's own sibling: they change places under
        // their parent, and the updated node takes the higher order.
        {"sibling", {Length, 59}, {Length, 60}, "11000101", 314, "11000100", 313, true},
        // The highest order of its weight already: nothing moves.
        {"length sixty", {Length, 60}, {Length, 59}, "11000101", 314, "11000100", 313, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelUnderTest model(GetParam());
        model.update(c.symbol);
        const HuffTree& tree = model.tree();
        EXPECT_EQ(checkInvariants(tree), "");
        int symbol = leafOf(tree, c.symbol.kind, c.symbol.value);
        int partner = leafOf(tree, c.partner.kind, c.partner.value);
        EXPECT_EQ(codeString(tree, symbol), c.symbolCodeAfter);
        EXPECT_EQ(tree.nodes[symbol].order, c.symbolOrderAfter);
        EXPECT_EQ(tree.nodes[symbol].weight, 2);
        EXPECT_EQ(codeString(tree, partner), c.partnerCodeAfter);
        EXPECT_EQ(tree.nodes[partner].order, c.partnerOrderAfter);
        EXPECT_EQ(tree.nodes[symbol].mark, c.marked);
        EXPECT_EQ(tree.nodes[partner].mark, c.marked);
        EXPECT_EQ(tree.nodes[kRootNode].weight, 315);
        int marked = 0;
        for (int index = 0; index < tree.nodeCount; ++index) marked += tree.nodes[index].mark;
        EXPECT_EQ(marked, c.marked ? 2 : 0);
    }
}

// A three-node tree where the partner is the updated node's own sibling,
// for the reference, whose node table can hold any tree.
TEST(ReferenceModel, SiblingExchangeInASmallTree) {
    HuffTree tree{};
    tree.nodeCount = 3;
    tree.nodes[0] = HuffNode{-1, 1, 2, 2, 3, Intermediate, 0, 0};
    tree.nodes[1] = HuffNode{0, -1, -1, 1, 1, Literal, 'a', 0};
    tree.nodes[2] = HuffNode{0, -1, -1, 1, 2, Literal, 'b', 0};
    tree.orderIndex[1] = 1;
    tree.orderIndex[2] = 2;
    tree.orderIndex[3] = 0;
    reference::hufUpdate(tree, 1, nullptr);
    EXPECT_EQ(tree.nodes[0].child0, 2);
    EXPECT_EQ(tree.nodes[0].child1, 1);
    EXPECT_EQ(tree.nodes[1].order, 2);
    EXPECT_EQ(tree.nodes[2].order, 1);
    EXPECT_EQ(tree.orderIndex[1], 2);
    EXPECT_EQ(tree.orderIndex[2], 1);
    EXPECT_EQ(tree.nodes[1].weight, 2);
    EXPECT_EQ(tree.nodes[0].weight, 3);
}

TEST(ReferenceModel, HalvingRoundsUp) {
    auto tree = std::make_unique<HuffTree>();
    hufInitTree(*tree);
    int leaf = leafOf(*tree, Literal, 'x');
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {16, 8}, {32455, 16228}};
    for (const auto& c : cases) {
        tree->nodes[leaf].weight = c[0];
        reference::hufHalveWeights(*tree, leaf);
        EXPECT_EQ(tree->nodes[leaf].weight, c[1]) << c[0];
    }
}

// 32455 times the byte 0x41: the last one finds the root full, is counted
// in the rebuilt tree and leaves 0x41 with a one-bit code.
TEST_P(BothModels, RebuildAfterOneRepeatedByte) {
    ModelUnderTest model(GetParam());
    for (int count = 1; count <= 32454; ++count) model.update(Symbol{Literal, 0x41});
    EXPECT_EQ(model.tree().nodes[kRootNode].weight, kFullWeight);
    model.update(Symbol{Literal, 0x41});
    const HuffTree& tree = model.tree();
    EXPECT_EQ(checkInvariants(tree), "");

    int a = leafOf(tree, Literal, 0x41);
    EXPECT_EQ(symbolCode(tree, Literal, 0x41), "1");
    EXPECT_EQ(tree.nodes[a].weight, 16229);
    EXPECT_EQ(tree.nodes[a].order, 626);
    EXPECT_EQ(tree.nodes[kRootNode].weight, 16542);
    EXPECT_EQ(symbolCode(tree, Literal, 0x00), "0110001110");
    EXPECT_EQ(tree.nodes[leafOf(tree, Literal, 0x00)].order, 1);

    int nineBits = 0, tenBits = 0;
    for (int index = 0; index < tree.nodeCount; ++index) {
        if (!isLeaf(tree.nodes[index]) || index == a) continue;
        std::string code = codeString(tree, index);
        EXPECT_EQ(code[0], '0');
        nineBits += code.size() == 9;
        tenBits += code.size() == 10;
        EXPECT_EQ(tree.nodes[index].mark, 0);
    }
    EXPECT_EQ(nineBits, 199);
    EXPECT_EQ(tenBits, 114);
}

TEST(HuffInitTree, RebuildingAfterUseGivesTheStartingTreeAgain) {
    auto first = std::make_unique<OrderedTree>();
    auto tree = std::make_unique<OrderedTree>();
    hufInitTree(*first);
    hufInitTree(*tree);
    for (int count = 0; count < 40000; ++count) {
        hufUpdate(*tree, test::orderOfSymbol(*tree, Symbol{Literal, static_cast<uint8_t>(count * 7 % 13)}));
    }
    hufInitTree(*tree);
    EXPECT_TRUE(*tree == *first);
}

// Many symbols of a skewed mix, several rebuilds: the structure stays sound.
TEST_P(BothModels, InvariantsHoldThroughManyRebuilds) {
    ModelUnderTest model(GetParam());
    uint32_t state = 12345;
    for (int count = 0; count < 120000; ++count) {
        state = state * 1103515245u + 12345u;
        uint32_t pick = (state >> 16) % 100;
        Symbol symbol = pick < 60   ? Symbol{Literal, static_cast<uint8_t>(pick % 8)}
                        : pick < 80 ? Symbol{Length, static_cast<uint8_t>(3 + pick % 50)}
                                    : Symbol{Literal, static_cast<uint8_t>(3 + pick % 50)};
        model.update(symbol);
        if (count % 997 == 0) {
            ASSERT_EQ(checkInvariants(model.tree()), "") << "after symbol " << count;
        }
    }
    EXPECT_EQ(checkInvariants(model.tree()), "");
}

}  // namespace
}  // namespace morn
