// The adaptive Huffman model shared by both extractors.
//
// Symbols are the 256 literal bytes and the 58 match lengths 3..60. Every
// item starts from one fixed code (codeRangeTable): 198 symbols get 8-bit
// codes, 116 get 9-bit codes, a complete prefix code, so the tree is full
// and has exactly 627 nodes. Nodes live in a fixed table addressed by
// index, -1 meaning none; the root is always node 0.
//
// Besides the links, every node has an order number 1..627. Listing the
// nodes by order gives non-decreasing weights, parents after children and
// siblings next to each other; the update keeps that numbering as weights
// grow, and orderIndex is its inverse.
#pragma once

#include <cstdint>

namespace morn {

enum SymbolKind : uint8_t {
    Intermediate = 0,
    Literal = 1,
    Length = 2,
};

struct HuffNode {
    int32_t parent;
    int32_t child0;
    int32_t child1;
    int32_t weight;
    int32_t order;
    uint8_t kind;
    uint8_t value;
    uint8_t mark;
};

constexpr int kTreeNodes = 627;
constexpr int kSymbolCount = 314;
constexpr int kRootNode = 0;
constexpr int kMinMatchLength = 3;
constexpr int kMaxMatchLength = 60;
// A root weight of this value makes the next update rebuild the tree.
constexpr int32_t kFullWeight = 0x8000;

struct HuffTree {
    HuffNode nodes[kTreeNodes];
    int nodeCount;
    int orderIndex[kTreeNodes + 1];
};

struct CodeRange {
    int32_t firstCode;
    int32_t lastCode;
    int32_t codeLength;
    uint8_t kind;
    uint8_t firstValue;
};

extern const CodeRange codeRangeTable[3];

// Sets the tree to the starting tree of every item.
void hufInitTree(HuffTree& tree);

inline bool isLeaf(const HuffNode& node) { return node.kind != Intermediate; }

}  // namespace morn
