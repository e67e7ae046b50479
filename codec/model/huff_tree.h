// The adaptive Huffman model as a node table: the form that the starting
// code is built in, that the reference model works on, and that tests
// compare. The decoder's own form is laid out by order (huff_model.h).
//
// Symbols are the 256 literal bytes and the 58 match lengths 3..60, each
// written as a kind (Literal or Length) and a value (the byte or the
// length), everywhere. Every item starts from one fixed code
// (codeRangeTable): 198 symbols get 8-bit codes, 116 get 9-bit codes, a
// complete prefix code, so the tree is full and has exactly 627 nodes.
// Nodes live in a fixed table addressed by index, -1 meaning none; the root
// is always node 0.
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

    bool operator==(const HuffNode&) const = default;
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

// Two trees are equal when the nodes in use and their numbering are.
bool operator==(const HuffTree& a, const HuffTree& b);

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
