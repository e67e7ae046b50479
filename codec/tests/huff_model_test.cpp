// The adaptive model: the starting code, the exchange rule on the way up
// and the rebuild from halved weights, checked against concrete codes,
// weights and orders.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "codec_test_support.h"
#include "huff_literal.h"
#include "huff_tree.h"
#include "huff_update.h"
#include "trace.h"

namespace morn {
namespace {

using test::checkInvariants;
using test::leafIndex;
using test::symbolCode;

std::unique_ptr<HuffTree> freshTree() {
    auto tree = std::make_unique<HuffTree>();
    hufInitTree(*tree);
    EXPECT_EQ(tree->nodeCount, kTreeNodes);
    return tree;
}

TEST(HuffInitTree, StartingCodesAndOrders) {
    auto tree = freshTree();
    EXPECT_EQ(checkInvariants(*tree), "");
    EXPECT_EQ(tree->nodes[kRootNode].weight, 314);
    EXPECT_EQ(tree->nodes[kRootNode].order, 627);
    EXPECT_EQ(tree->nodes[tree->nodes[kRootNode].child0].weight, 128);
    EXPECT_EQ(tree->nodes[tree->nodes[kRootNode].child1].weight, 186);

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
        EXPECT_EQ(symbolCode(*tree, c.kind, c.value), c.code);
        EXPECT_EQ(tree->nodes[leafIndex(*tree, c.kind, c.value)].order, c.order);
    }
    // Each level takes one contiguous block of orders.
    const int firstOrderAtDepth[] = {627, 625, 621, 613, 597, 565, 501, 373, 117, 1};
    for (int depth = 0; depth <= 9; ++depth) {
        int node = tree->orderIndex[firstOrderAtDepth[depth]];
        EXPECT_EQ(codeString(*tree, node).size(), static_cast<size_t>(depth)) << "depth " << depth;
    }
    EXPECT_EQ(tree->nodes[tree->orderIndex[315]].kind, Intermediate);
    EXPECT_EQ(tree->nodes[tree->orderIndex[315]].weight, 2);
}

using UpdateFunction = void (*)(HuffTree&, int, int, OutputBuffer*);

class BothModels : public testing::TestWithParam<UpdateFunction> {};
INSTANTIATE_TEST_SUITE_P(HufUpdate, BothModels, testing::Values(&hufUpdate, &literal::hufUpdate),
                         [](const auto& info) { return info.index == 0 ? "fast" : "literal"; });

TEST_P(BothModels, FirstByteZeroChangesPlacesWithLengthSixty) {
    auto tree = freshTree();
    GetParam()(*tree, leafIndex(*tree, Literal, 0x00), 0, nullptr);
    EXPECT_EQ(checkInvariants(*tree), "");
    int zero = leafIndex(*tree, Literal, 0x00);
    int sixty = leafIndex(*tree, Length, 60);
    EXPECT_EQ(symbolCode(*tree, Literal, 0x00), "11000101");
    EXPECT_EQ(tree->nodes[zero].weight, 2);
    EXPECT_EQ(tree->nodes[zero].order, 314);
    EXPECT_EQ(symbolCode(*tree, Length, 60), "110001100");
    EXPECT_EQ(tree->nodes[sixty].order, 1);
    EXPECT_EQ(tree->nodes[zero].mark, 1);
    EXPECT_EQ(tree->nodes[sixty].mark, 1);
    EXPECT_EQ(tree->nodes[kRootNode].weight, 315);
}

TEST(HufUpdate, LengthSixtyFirstMakesNoExchange) {
    auto tree = freshTree();
    HuffTree before;
    std::memcpy(&before, tree.get(), sizeof before);
    hufUpdate(*tree, leafIndex(*tree, Length, 60), 0, nullptr);
    for (int index = 0; index < kTreeNodes; ++index) {
        EXPECT_EQ(tree->nodes[index].order, before.nodes[index].order);
        EXPECT_EQ(tree->nodes[index].mark, 0);
    }
    EXPECT_EQ(symbolCode(*tree, Length, 60), "11000101");
    EXPECT_EQ(tree->nodes[kRootNode].weight, 315);
}

// A three-node tree where the partner is the updated node's own sibling:
// the two change places under their parent.
TEST_P(BothModels, SiblingExchangeSwapsChildren) {
    HuffTree tree{};
    tree.nodeCount = 3;
    tree.nodes[0] = HuffNode{-1, 1, 2, 2, 3, Intermediate, 0, 0};
    tree.nodes[1] = HuffNode{0, -1, -1, 1, 1, Literal, 'a', 0};
    tree.nodes[2] = HuffNode{0, -1, -1, 1, 2, Literal, 'b', 0};
    tree.orderIndex[1] = 1;
    tree.orderIndex[2] = 2;
    tree.orderIndex[3] = 0;
    GetParam()(tree, 1, 0, nullptr);
    EXPECT_EQ(tree.nodes[0].child0, 2);
    EXPECT_EQ(tree.nodes[0].child1, 1);
    EXPECT_EQ(tree.nodes[1].order, 2);
    EXPECT_EQ(tree.nodes[2].order, 1);
    EXPECT_EQ(tree.orderIndex[1], 2);
    EXPECT_EQ(tree.orderIndex[2], 1);
    EXPECT_EQ(tree.nodes[1].weight, 2);
    EXPECT_EQ(tree.nodes[0].weight, 3);
}

TEST(HufRebuildTree, HalvingRoundsUp) {
    auto tree = freshTree();
    int leaf = leafIndex(*tree, Literal, 'x');
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {16, 8}, {32455, 16228}};
    for (const auto& c : cases) {
        tree->nodes[leaf].weight = c[0];
        literal::hufHalveWeights(*tree, leaf);
        EXPECT_EQ(tree->nodes[leaf].weight, c[1]) << c[0];
    }
}

// 32455 times the byte 0x41: the last one finds the root full, is counted
// in the rebuilt tree and leaves 0x41 with a one-bit code.
TEST_P(BothModels, RebuildAfterOneRepeatedByte) {
    UpdateFunction update = GetParam();
    auto tree = freshTree();
    for (int count = 1; count <= 32454; ++count) update(*tree, leafIndex(*tree, Literal, 0x41), 0, nullptr);
    EXPECT_EQ(tree->nodes[kRootNode].weight, kFullWeight);
    update(*tree, leafIndex(*tree, Literal, 0x41), 0, nullptr);
    EXPECT_EQ(checkInvariants(*tree), "");

    int a = leafIndex(*tree, Literal, 0x41);
    EXPECT_EQ(symbolCode(*tree, Literal, 0x41), "1");
    EXPECT_EQ(tree->nodes[a].weight, 16229);
    EXPECT_EQ(tree->nodes[a].order, 626);
    EXPECT_EQ(tree->nodes[kRootNode].weight, 16542);
    EXPECT_EQ(symbolCode(*tree, Literal, 0x00), "0110001110");
    EXPECT_EQ(tree->nodes[leafIndex(*tree, Literal, 0x00)].order, 1);

    int nineBits = 0, tenBits = 0;
    for (int index = 0; index < tree->nodeCount; ++index) {
        if (!isLeaf(tree->nodes[index]) || index == a) continue;
        std::string code = codeString(*tree, index);
        EXPECT_EQ(code[0], '0');
        nineBits += code.size() == 9;
        tenBits += code.size() == 10;
        EXPECT_EQ(tree->nodes[index].mark, 0);
    }
    EXPECT_EQ(nineBits, 199);
    EXPECT_EQ(tenBits, 114);
}

TEST(HuffInitTree, RebuildingAfterUseGivesTheStartingTreeAgain) {
    auto tree = freshTree();
    HuffTree first;
    std::memcpy(&first, tree.get(), sizeof first);
    for (int count = 0; count < 40000; ++count) {
        hufUpdate(*tree, leafIndex(*tree, Literal, static_cast<uint8_t>(count * 7 % 13)), 0, nullptr);
    }
    hufInitTree(*tree);
    EXPECT_EQ(std::memcmp(&first, tree.get(), sizeof first), 0);
}

// Many symbols of a skewed mix, several rebuilds: the structure stays sound.
TEST(HufUpdate, InvariantsHoldThroughManyRebuilds) {
    auto tree = freshTree();
    uint32_t state = 12345;
    for (int count = 0; count < 120000; ++count) {
        state = state * 1103515245u + 12345u;
        uint32_t pick = (state >> 16) % 100;
        int leaf = pick < 60
                       ? leafIndex(*tree, Literal, static_cast<uint8_t>(pick % 8))
                       : leafIndex(*tree, pick < 80 ? Length : Literal, static_cast<uint8_t>(3 + pick % 50));
        hufUpdate(*tree, leaf, 0, nullptr);
        if (count % 997 == 0) {
            ASSERT_EQ(checkInvariants(*tree), "") << "after symbol " << count;
        }
    }
    EXPECT_EQ(checkInvariants(*tree), "");
}

}  // namespace
}  // namespace morn
