#include "huff_ranked.h"

#include <climits>
#include <utility>

#include "huff_update.h"

namespace morn {

namespace {

constexpr int kSinkRank = 0;
constexpr int kSentinelRank = kTreeNodes + 1;

int16_t symbolOf(const HuffNode& node) {
    if (node.kind == Literal) return node.value;
    if (node.kind == Length) return static_cast<int16_t>(256 + node.value - kMinMatchLength);
    return kNoSymbol;
}

int16_t rankOf(const HuffTree& tree, int node) {
    return static_cast<int16_t>(node < 0 ? kSinkRank : tree.nodes[node].order);
}

// Marks the subtree in slot `rank`. A marked node's subtree is marked
// already (marks go to whole subtrees and exchanges move whole subtrees),
// so the walk stops at the first mark; the sink counts as marked.
void markSubtree(RankedTree& ranked, int rank) {
    RankedSlot& slot = ranked.slots[rank];
    if (slot.mark) return;
    slot.mark = 1;
    markSubtree(ranked, slot.child[0]);
    markSubtree(ranked, slot.child[1]);
}

void exchangeSlots(RankedTree& ranked, int lower, int upper) {
    RankedSlot& a = ranked.slots[lower];
    RankedSlot& b = ranked.slots[upper];
    std::swap(a.child, b.child);
    std::swap(a.symbol, b.symbol);
    std::swap(a.node, b.node);
    std::swap(a.mark, b.mark);
    ranked.slots[a.child[0]].parent = static_cast<int16_t>(lower);
    ranked.slots[a.child[1]].parent = static_cast<int16_t>(lower);
    ranked.slots[b.child[0]].parent = static_cast<int16_t>(upper);
    ranked.slots[b.child[1]].parent = static_cast<int16_t>(upper);
    markSubtree(ranked, upper);
    markSubtree(ranked, lower);
}

// The highest slot of `weight`, given that `rank` and `rank + 1` have it.
// Equal weights hold consecutive slots; gallop up, then bisect.
int lastRankOfWeight(const RankedTree& ranked, int rank, int32_t weight) {
    int low = rank + 1;
    int step = 2;
    int high = rank + step;
    while (high <= kSentinelRank && ranked.slots[high].weight == weight) {
        low = high;
        step *= 2;
        high = rank + step;
    }
    if (high > kSentinelRank) high = kSentinelRank;
    while (high - low > 1) {
        int middle = low + (high - low) / 2;
        if (ranked.slots[middle].weight == weight) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

int rebuild(RankedTree& ranked, int rank, HuffTree& tree) {
    rankedToTree(tree, ranked);
    int leaf = hufRebuildTree(tree, ranked.slots[rank].node);
    rankedFromTree(ranked, tree);
    return tree.nodes[leaf].order;
}

}  // namespace

void rankedFromTree(RankedTree& ranked, const HuffTree& tree) {
    ranked.slots[kSinkRank] = RankedSlot{0, kSinkRank, {kSinkRank, kSinkRank}, kNoSymbol, -1, 1};
    ranked.slots[kSentinelRank] = RankedSlot{INT32_MAX, kSinkRank, {kSinkRank, kSinkRank}, kNoSymbol, -1, 1};
    for (int rank = 1; rank <= tree.nodeCount; ++rank) {
        int index = tree.orderIndex[rank];
        const HuffNode& node = tree.nodes[index];
        ranked.slots[rank] = RankedSlot{node.weight,
                                        rankOf(tree, node.parent),
                                        {rankOf(tree, node.child0), rankOf(tree, node.child1)},
                                        symbolOf(node),
                                        static_cast<int16_t>(index),
                                        node.mark};
    }
}

void rankedToTree(HuffTree& tree, const RankedTree& ranked) {
    auto nodeAt = [&](int rank) { return rank == kSinkRank ? -1 : ranked.slots[rank].node; };
    tree.nodeCount = kTreeNodes;
    for (int rank = 1; rank <= kTreeNodes; ++rank) {
        const RankedSlot& slot = ranked.slots[rank];
        HuffNode& node = tree.nodes[slot.node];
        node.parent = nodeAt(slot.parent);
        node.child0 = nodeAt(slot.child[0]);
        node.child1 = nodeAt(slot.child[1]);
        node.weight = slot.weight;
        node.order = rank;
        if (slot.symbol == kNoSymbol) {
            node.kind = Intermediate;
            node.value = 0;
        } else if (isLiteralSymbol(slot.symbol)) {
            node.kind = Literal;
            node.value = static_cast<uint8_t>(slot.symbol);
        } else {
            node.kind = Length;
            node.value = static_cast<uint8_t>(matchLengthOfSymbol(slot.symbol));
        }
        node.mark = slot.mark;
        tree.orderIndex[rank] = slot.node;
    }
}

void rankedUpdate(RankedTree& ranked, int rank, HuffTree& tree) {
    RankedSlot* slots = ranked.slots;
    if (slots[kRootRank].weight == kFullWeight) rank = rebuild(ranked, rank, tree);
    while (rank != kRootRank) {
        int32_t weight = slots[rank].weight;
        // Usually the next slot up is heavier already and nothing moves.
        if (slots[rank + 1].weight == weight) {
            int partner = lastRankOfWeight(ranked, rank, weight);
            exchangeSlots(ranked, rank, partner);
            rank = partner;
        }
        slots[rank].weight = weight + 1;
        rank = slots[rank].parent;
    }
    slots[kRootRank].weight += 1;
}

}  // namespace morn
