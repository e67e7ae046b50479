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
#include <initializer_list>

#include "huff_tree.h"

namespace morn {

constexpr int kRootRank = kTreeNodes;
constexpr int kRankSlots = kTreeNodes + 2;
constexpr int32_t kNoSymbol = -1;

// The decoding walk's shortcut: for each value of the next kPrefixBits
// bits, the slot the walk reaches from the root (at that depth, or at a
// leaf on the way) and how many bits that took. Only an exchange of a slot
// the shortcut passes through, or of a leaf where it ends early, can
// change it: the exchange then redoes the part below that slot. Loading
// the model from the node table, as each item and each rebuild does, makes
// it anew.
constexpr int kPrefixBits = 8;
enum PrefixRole : uint8_t { kOnPrefixPath = 1, kEndsPrefixEarly = 2 };
struct PrefixStep {
    int16_t rank;
    int16_t bits;
};

// What an exchange moves from one slot to another, in one piece.
struct SlotContent {
    int32_t child[2];  // slots of child0 and child1; 0 and 0 in a leaf
    int32_t symbol;    // leaf: byte 0..255, or 256 + length - 3; else kNoSymbol
    int16_t node;      // index of the node in the node table
    uint8_t mark;
    uint8_t unused;
};

// Weights and parent links, which stay with the slot, in arrays of their
// own: the walk up reads nothing else.
struct RankedTree {
    int32_t weight[kRankSlots];
    int32_t parent[kRankSlots];  // slot of the parent; 0 for the root
    SlotContent content[kRankSlots];
    PrefixStep prefix[1 << kPrefixBits];
    uint8_t prefixRole[kRankSlots];   // kOnPrefixPath, kEndsPrefixEarly or 0
    uint8_t prefixDepth[kRankSlots];  // the depth of such a slot,
    uint8_t prefixCode[kRankSlots];   // and the bits that reach it
};

// Loads the model from the node table, shortcut included.
void rankedFromTree(RankedTree& ranked, const HuffTree& tree);
void rankedToTree(HuffTree& tree, const RankedTree& ranked);

// The rare steps of the update, out of its loop: the last slot of a long
// run of the weight in `rank` and `rank + 1`; the shortcut and the marks
// after an exchange that touched either; and the rebuild, which returns
// the new slot of the symbol that was in `rank`.
int rankedLastOfWeight(const RankedTree& ranked, int rank);
void rankedAfterExchange(RankedTree& ranked, int lower, int upper);
int rankedRebuild(RankedTree& ranked, int rank, HuffTree& scratch);

// Moves what is in `rank` to the last slot of its weight (returned) and
// what was there to `rank`, subtrees and all.
inline int rankedExchange(RankedTree& ranked, int rank) {
    // Most runs of one weight are short: step through a few slots before
    // galloping.
    const int32_t weight = ranked.weight[rank];
    int partner = rank + 1;
    for (int step = 0; step < 8 && ranked.weight[partner + 1] == weight; ++step) ++partner;
    if (ranked.weight[partner + 1] == weight) partner = rankedLastOfWeight(ranked, partner);
    SlotContent moved = ranked.content[partner];
    ranked.content[partner] = ranked.content[rank];
    ranked.content[rank] = moved;
    for (int target : {rank, partner}) {
        ranked.parent[ranked.content[target].child[0]] = target;
        ranked.parent[ranked.content[target].child[1]] = target;
    }
    // Marks reach each node once per tree; the shortcut rarely changes.
    if ((ranked.prefixRole[rank] | ranked.prefixRole[partner]) || !ranked.content[rank].mark ||
        !ranked.content[partner].mark) {
        rankedAfterExchange(ranked, rank, partner);
    }
    return partner;
}

// The update of the node-table model, in slots: the symbol in `rank` was
// just decoded. A full root rebuilds through `scratch`, which holds the
// rebuilt tree afterwards.
inline void rankedUpdate(RankedTree& ranked, int rank, HuffTree& scratch) {
    if (ranked.weight[kRootRank] == kFullWeight) rank = rankedRebuild(ranked, rank, scratch);
    while (rank != kRootRank) {
        int32_t weight = ranked.weight[rank];
        // Usually the next slot up is heavier already and nothing moves.
        if (ranked.weight[rank + 1] == weight) rank = rankedExchange(ranked, rank);
        ranked.weight[rank] = weight + 1;
        rank = ranked.parent[rank];
    }
    ranked.weight[kRootRank] += 1;
}

inline bool isLiteralSymbol(int symbol) { return symbol < 256; }
inline int matchLengthOfSymbol(int symbol) { return symbol - 256 + kMinMatchLength; }

}  // namespace morn
