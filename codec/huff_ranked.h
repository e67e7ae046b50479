// The Huffman model laid out by order, for the plain decoding loop.
//
// The node table (HuffTree) addresses nodes by index and reaches a node's
// order neighbour through orderIndex; the update mostly asks "does the
// next order up weigh the same?", so here the same tree is stored by
// order instead: slot k holds the node whose order is k, its links are
// orders too, and the next order up is simply the next slot.
//
// An exchange swaps two nodes of equal weight, subtrees and all, between
// their places in the numbering. Seen by order, the places stay where they
// are (same parent slot, same weight); only what hangs there moves. So an
// exchange swaps the two slots' contents other than weight and parent and
// repoints the four children's parent links, and the walk up goes on from
// the higher slot.
//
// Slot 0 is a sink: leaves name it as both children, so repointing a
// leaf's children writes there harmlessly, and it counts as marked, so
// marking stops there. Slot 628 weighs more than any node, which ends the
// search for the last slot of a weight.
//
// The model converts to and from the node table: the decoder converts once
// per item, and the rebuild, which runs once in thousands of symbols, is
// the node table's. Both layouts describe the same tree and give the same
// exchanges, marks and rebuilds.
#pragma once

#include <cstdint>

#include "huff_tree.h"

namespace morn {

constexpr int kRootRank = kTreeNodes;
constexpr int16_t kNoSymbol = -1;

struct RankedSlot {
    int32_t weight;
    int16_t parent;   // slot of the parent; 0 for the root
    int16_t child[2]; // slots of child0 and child1; 0 and 0 in a leaf
    int16_t symbol;   // leaf: byte 0..255, or 256 + length - 3; else kNoSymbol
    int16_t node;     // index of the node in the node table
    uint8_t mark;
};

struct RankedTree {
    RankedSlot slots[kTreeNodes + 2];
};

void rankedFromTree(RankedTree& ranked, const HuffTree& tree);
void rankedToTree(HuffTree& tree, const RankedTree& ranked);

// The update of the node-table model, in slots: the symbol at `rank` was
// just decoded. A full root rebuilds through `tree`, which serves as
// scratch and holds the rebuilt tree afterwards.
void rankedUpdate(RankedTree& ranked, int rank, HuffTree& tree);

inline bool isLiteralSymbol(int symbol) { return symbol < 256; }
inline int matchLengthOfSymbol(int symbol) { return symbol - 256 + kMinMatchLength; }

}  // namespace morn
