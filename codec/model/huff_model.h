// The adaptive Huffman model of the decoder.
//
// The model exists in two forms, one that ships and one that checks it:
// clang-format off
//
// | form            | laid out                      | used by                      | checked by                 |
// |-----------------|-------------------------------|------------------------------|----------------------------|
// | OrderedTree     | by order: entry k holds the   | the plain and traced decode, | against the reference      |
// | (this file)     | node whose order is k; links  | the trace and the dumps, the | after every symbol:        |
// |                 | are orders                    | test encoder; it ships       | model_equivalence_test,    |
// |                 |                               |                              | fuzz target decode_picture |
// | reference model | node table (huff_tree.h):     | tests, fuzz targets, the     | huff_model_test: codes,    |
// | (reference_     | nodes by index, orderIndex    | benchmark's baseline, from   | weights and orders of      |
// | model.h)        | its inverse; every search a   | the library                  | known cases                |
// |                 | scan of the whole table       | morn_reference_model; never  |                            |
// |                 |                               | shipped                      |                            |
//
// clang-format on
//
// The node table is also where the starting tree is first built (once per
// run), and the view in which tests compare the two forms node for node.
//
// The update. After every decoded symbol, its leaf and each node above it
// gain one unit of weight. Before a node gains, it changes places (with its
// subtree) with the node of the same weight that has the highest order, so
// that listing by order keeps listing by weight. When the root reaches
// kFullWeight the tree is rebuilt from halved leaf weights. Every later code
// depends on these steps and their tie-breaks: the stored data decodes only
// if they are followed to the letter. Why this form is fast, and still
// exact:
// - The update mostly asks "does the next order up weigh the same?": here
//   that is the next entry. The nodes of one weight hold consecutive
//   orders, so the partner, the highest order of that weight, is the end
//   of that run; the reference's table scan finds the same node.
// - An exchange swaps two nodes of equal weight, subtrees and all, between
//   their places in the numbering. Seen by order the places stay (same
//   parent entry, same weight); only what hangs there moves. So an exchange
//   swaps the two entries' nodes and repoints the four children's parent
//   links, and the walk up goes on from the higher entry.
// - A marked node's whole subtree is always marked (marking takes whole
//   subtrees, and exchanges move whole subtrees), so marking stops at the
//   first node already marked: each node is marked once per tree build.
// - The rebuild's leaves arrive sorted by weight and the merged nodes are
//   made in non-decreasing weight, so two queues give the two lightest
//   entries, ties going to the lower entry as the scan would; the level
//   numbering is one sort by (depth, weight, node index).
//
// Entry 0 is a sink: leaves name it as both children, so repointing a
// leaf's children writes there harmlessly, and it counts as marked, so
// marking stops there. Entry 628 weighs more than any node, which ends the
// search for the last order of a weight.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "huff_tree.h"

namespace morn {

constexpr int kRootOrder = kTreeNodes;
constexpr int kSinkOrder = 0;
constexpr int kSentinelOrder = kTreeNodes + 1;
constexpr int kOrderEntries = kTreeNodes + 2;

// The decoding walk's shortcut: for each value of the next prefixBits bits,
// the order the walk reaches from the root (at that depth, or at a leaf on
// the way) and how many bits that took. Only an exchange of a node the
// shortcut passes through, or of a leaf where it ends early, can change it:
// the exchange then redoes the part below that entry. Loading and
// rebuilding the model make it anew.
//
// Its depth follows what it costs to keep. A young tree changes near the
// root on almost every symbol, and a deep shortcut then costs more to redo
// than it saves; a mature tree hardly changes there, and a deep shortcut
// saves a step of the walk per level. So the update counts the entries and
// nodes it redoes, and every kPrefixWindow symbols a shortcut that cost
// more than kShallowerAbove per symbol loses two levels (down to
// kMinPrefixBits), one that cost less than kDeeperBelow gains two (up to
// kMaxPrefixBits). An item starts at kMinPrefixBits.
constexpr int kMaxPrefixBits = 8;
constexpr int kMinPrefixBits = 4;
constexpr int kPrefixWindow = 512;
constexpr int kShallowerAbove = 8;
constexpr int kDeeperBelow = 1;
enum PrefixRole : uint8_t { kOnPrefixPath = 1, kEndsPrefixEarly = 2 };
struct PrefixStep {
    int16_t order;
    int16_t bits;

    bool operator==(const PrefixStep&) const = default;
};

// Where runs of one weight end, for the partner search: entry w % kRunEnds
// holds the highest order of weight w as last seen. An entry is checked
// before it is used (its order has the weight and the next order does not,
// which only the end of that weight's run satisfies), so an entry that went
// stale or that another weight shares costs one search, never a wrong
// partner.
constexpr int kRunEnds = 1024;
static_assert((kRunEnds & (kRunEnds - 1)) == 0, "weights are never negative: w % kRunEnds is a mask");
inline int runEndSlot(int32_t weight) { return weight & (kRunEnds - 1); }

// What an exchange moves from one order to another, in one piece.
struct OrderedNode {
    int16_t child[2];  // orders of child0 and child1; the sink in a leaf
    int16_t index;     // the node's index in the node table view
    uint8_t kind;      // SymbolKind
    uint8_t value;     // the byte or the match length; 0 in an inner node

    bool operator==(const OrderedNode&) const = default;
};

// Weights, parent links and marks stay with the entry (an exchange marks
// both entries anyway), in arrays of their own: the walk up reads nothing
// else. Parent links are full-width, so the walk uses each as an index as
// it is loaded.
struct OrderedTree {
    int32_t weight[kOrderEntries];
    int32_t parent[kOrderEntries];  // order of the parent; the sink for the root
    uint8_t mark[kOrderEntries];
    OrderedNode node[kOrderEntries];
    PrefixStep prefix[1 << kMaxPrefixBits];
    uint8_t prefixRole[kOrderEntries];   // kOnPrefixPath, kEndsPrefixEarly or 0
    uint8_t prefixDepth[kOrderEntries];  // the depth of such an entry,
    uint8_t prefixCode[kOrderEntries];   // and the bits that reach it
    int32_t prefixBits;                  // the shortcut's depth
    int32_t prefixWork;                  // entries and nodes redone since the last look
    int32_t symbolsToLook;               // symbols until the next look at the depth
    int16_t runEnd[kRunEnds];

    bool operator==(const OrderedTree&) const = default;
};

// Builds the starting tree.
void hufInitTree(OrderedTree& tree);

// Rebuilds from halved weights; returns the new order of the symbol that
// was at `order`.
int hufRebuildTree(OrderedTree& tree, int order);

// The rare steps of the update, out of its loop: the highest order of the
// weight that `order` and `order + 1` share; the shortcut and the marks
// after an exchange that touched either; the look at the shortcut's depth.
int lastOrderOfWeight(const OrderedTree& tree, int order);
void afterExchangeUpkeep(OrderedTree& tree, int lower, int upper, bool keepMarks);
void retunePrefix(OrderedTree& tree);

inline bool isLeafAt(const OrderedTree& tree, int order) { return tree.node[order].kind != Intermediate; }

// The partner of the node at `order`, given that `order + 1` has its
// weight: the highest order of that weight.
inline int partnerOf(OrderedTree& tree, int order) {
    const int32_t weight = tree.weight[order];
    int16_t& runEnd = tree.runEnd[runEndSlot(weight)];
    if (tree.weight[runEnd] == weight && tree.weight[runEnd + 1] != weight) return runEnd;
    // Most runs of one weight are short: step through a few entries before
    // galloping.
    int partner = order + 1;
    for (int step = 0; step < 8 && tree.weight[partner + 1] == weight; ++step) ++partner;
    if (tree.weight[partner + 1] == weight) partner = lastOrderOfWeight(tree, partner);
    runEnd = static_cast<int16_t>(partner);
    return partner;
}

// Moves the node at `lower` to `upper` and the node there to `lower`,
// subtrees and all. Marks are kept only for an update whose tree something
// shows (kKeepsMarks).
template <bool kKeepsMarks>
inline void exchangeNodes(OrderedTree& tree, int lower, int upper) {
    const OrderedNode low = tree.node[lower];
    const OrderedNode high = tree.node[upper];
    tree.node[lower] = high;
    tree.node[upper] = low;
    tree.parent[high.child[0]] = lower;
    tree.parent[high.child[1]] = lower;
    tree.parent[low.child[0]] = upper;
    tree.parent[low.child[1]] = upper;
    // Marks reach each node once per tree; the shortcut rarely changes.
    if ((tree.prefixRole[lower] | tree.prefixRole[upper]) ||
        (kKeepsMarks && (!tree.mark[lower] || !tree.mark[upper]))) {
        afterExchangeUpkeep(tree, lower, upper, kKeepsMarks);
    }
}

// What an update does besides changing the model: the traced decode prints
// the rebuild and the exchanges, the test encoder follows where its symbols
// go. The plain decode watches nothing, and the calls vanish. A watcher
// also says whether the update keeps the marks: only the tree dump shows
// them, so the plain decode leaves them be.
struct UnwatchedUpdate {
    static constexpr bool kKeepsMarks = true;
    void beforeRebuild() {}
    void afterRebuild(const OrderedTree&) {}
    void beforeExchange(const OrderedTree&, int, int) {}
    void afterExchange(const OrderedTree&, int, int) {}
};

// The update for the symbol whose leaf, at `order`, was just decoded.
template <typename Watcher>
inline void hufUpdate(OrderedTree& tree, int order, Watcher& watcher) {
    if (tree.weight[kRootOrder] == kFullWeight) {
        watcher.beforeRebuild();
        order = hufRebuildTree(tree, order);
        watcher.afterRebuild(tree);
    }
    while (order != kRootOrder) {
        int32_t weight = tree.weight[order];
        // Usually the next order up is heavier already and nothing moves.
        if (tree.weight[order + 1] == weight) {
            int partner = partnerOf(tree, order);
            watcher.beforeExchange(tree, order, partner);
            exchangeNodes<Watcher::kKeepsMarks>(tree, order, partner);
            watcher.afterExchange(tree, order, partner);
            // The partner is about to leave the run, whose end moves down
            // by one: `order` at the least is still in it.
            tree.runEnd[runEndSlot(weight)] = static_cast<int16_t>(partner - 1);
            order = partner;
        }
        tree.weight[order] = weight + 1;
        order = tree.parent[order];
    }
    tree.weight[kRootOrder] += 1;
    if (--tree.symbolsToLook == 0) retunePrefix(tree);
}

// The update of the whole model, marks included.
inline void hufUpdate(OrderedTree& tree, int order) {
    UnwatchedUpdate none;
    hufUpdate(tree, order, none);
}

// The update of the plain decode: the whole model but the marks, which
// nothing there shows (they stay as the item's start left them).
struct PlainDecodeUpdate : UnwatchedUpdate {
    static constexpr bool kKeepsMarks = false;
};
inline void hufDecodeUpdate(OrderedTree& tree, int order) {
    PlainDecodeUpdate plain;
    hufUpdate(tree, order, plain);
}

}  // namespace morn
