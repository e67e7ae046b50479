#include "huff_ranked.h"

#include <climits>
#include <cstring>
#include <utility>

#include "huff_update.h"

namespace morn {

namespace {

constexpr int kSinkRank = 0;
constexpr int kSentinelRank = kTreeNodes + 1;

int32_t symbolOf(const HuffNode& node) {
    if (node.kind == Literal) return node.value;
    if (node.kind == Length) return 256 + node.value - kMinMatchLength;
    return kNoSymbol;
}

int32_t rankOf(const HuffTree& tree, int node) { return node < 0 ? kSinkRank : tree.nodes[node].order; }

// Marks the subtree in slot `rank`. A marked node's subtree is marked
// already (marks go to whole subtrees and exchanges move whole subtrees),
// so the walk stops at the first mark; the sink counts as marked.
void markSubtree(RankedTree& ranked, int rank) {
    if (ranked.mark[rank]) return;
    ranked.mark[rank] = 1;
    markSubtree(ranked, ranked.child[rank][0]);
    markSubtree(ranked, ranked.child[rank][1]);
}

// The highest slot of `weight`, given that `rank` and `rank + 1` have it.
// Equal weights hold consecutive slots; gallop up, then bisect.
int lastRankOfWeight(const RankedTree& ranked, int rank, int32_t weight) {
    int low = rank + 1;
    int step = 2;
    int high = rank + step;
    while (high <= kSentinelRank && ranked.weight[high] == weight) {
        low = high;
        step *= 2;
        high = rank + step;
    }
    if (high > kSentinelRank) high = kSentinelRank;
    while (high - low > 1) {
        int middle = low + (high - low) / 2;
        if (ranked.weight[middle] == weight) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

void adoptChildren(RankedTree& ranked, int rank) {
    ranked.parent[ranked.child[rank][0]] = rank;
    ranked.parent[ranked.child[rank][1]] = rank;
}

}  // namespace

namespace {

void fillPrefix(RankedTree& ranked, int rank, int depth, int code) {
    bool leaf = ranked.symbol[rank] != kNoSymbol;
    if (leaf || depth == kPrefixBits) {
        int span = 1 << (kPrefixBits - depth);
        for (int entry = code * span; entry < (code + 1) * span; ++entry) {
            ranked.prefix[entry] = PrefixStep{static_cast<int16_t>(rank), static_cast<int16_t>(depth)};
        }
        // A leaf above the shortcut's depth may turn into an inner node.
        if (depth == kPrefixBits) return;
    }
    ranked.prefixRole[rank] = leaf ? kEndsPrefixEarly : kOnPrefixPath;
    ranked.prefixDepth[rank] = static_cast<uint8_t>(depth);
    ranked.prefixCode[rank] = static_cast<uint8_t>(code);
    if (leaf) return;
    fillPrefix(ranked, ranked.child[rank][0], depth + 1, code * 2);
    fillPrefix(ranked, ranked.child[rank][1], depth + 1, code * 2 + 1);
}

// The slots with a role form a subtree from the root, so clearing stops at
// the first slot without one (the sink below a leaf has none).
void clearPrefixRoles(RankedTree& ranked, int rank) {
    if (!ranked.prefixRole[rank]) return;
    ranked.prefixRole[rank] = 0;
    clearPrefixRoles(ranked, ranked.child[rank][0]);
    clearPrefixRoles(ranked, ranked.child[rank][1]);
}

// After the contents of two slots changed places, one of them at least
// with a role in the shortcut: the roles below both go, and the shortcut
// is made again below each that has one. The slots themselves keep their
// place, depth and code.
void redoPrefix(RankedTree& ranked, int lower, int upper) {
    bool lowerHasRole = ranked.prefixRole[lower];
    bool upperHasRole = ranked.prefixRole[upper];
    for (int side = 0; side < 2; ++side) {
        clearPrefixRoles(ranked, ranked.child[lower][side]);
        clearPrefixRoles(ranked, ranked.child[upper][side]);
    }
    ranked.prefixRole[lower] = ranked.prefixRole[upper] = 0;
    if (lowerHasRole) fillPrefix(ranked, lower, ranked.prefixDepth[lower], ranked.prefixCode[lower]);
    if (upperHasRole) fillPrefix(ranked, upper, ranked.prefixDepth[upper], ranked.prefixCode[upper]);
}

}  // namespace

int rankedExchange(RankedTree& ranked, int rank) {
    // Most runs of one weight are short: step through a few slots before
    // galloping.
    int32_t weight = ranked.weight[rank];
    int partner = rank + 1;
    for (int step = 0; step < 8 && ranked.weight[partner + 1] == weight; ++step) ++partner;
    if (ranked.weight[partner + 1] == weight) partner = lastRankOfWeight(ranked, partner, weight);
    std::swap(ranked.child[rank], ranked.child[partner]);
    std::swap(ranked.symbol[rank], ranked.symbol[partner]);
    std::swap(ranked.node[rank], ranked.node[partner]);
    std::swap(ranked.mark[rank], ranked.mark[partner]);
    adoptChildren(ranked, rank);
    adoptChildren(ranked, partner);
    if (ranked.prefixRole[rank] | ranked.prefixRole[partner]) redoPrefix(ranked, rank, partner);
    if (!ranked.mark[partner]) markSubtree(ranked, partner);
    if (!ranked.mark[rank]) markSubtree(ranked, rank);
    return partner;
}

int rankedRebuild(RankedTree& ranked, int rank, HuffTree& scratch) {
    rankedToTree(scratch, ranked);
    int leaf = hufRebuildTree(scratch, ranked.node[rank]);
    rankedFromTree(ranked, scratch);
    return scratch.nodes[leaf].order;
}

void rankedMakePrefix(RankedTree& ranked) {
    std::memset(ranked.prefixRole, 0, sizeof ranked.prefixRole);
    fillPrefix(ranked, kRootRank, 0, 0);
    ranked.prefixStale = false;
}

void rankedFromTree(RankedTree& ranked, const HuffTree& tree) {
    ranked.prefixStale = true;
    for (int rank : {kSinkRank, kSentinelRank}) {
        ranked.weight[rank] = rank == kSinkRank ? 0 : INT32_MAX;
        ranked.parent[rank] = kSinkRank;
        ranked.child[rank][0] = ranked.child[rank][1] = kSinkRank;
        ranked.symbol[rank] = kNoSymbol;
        ranked.node[rank] = -1;
        ranked.mark[rank] = 1;
    }
    for (int rank = 1; rank <= tree.nodeCount; ++rank) {
        int index = tree.orderIndex[rank];
        const HuffNode& node = tree.nodes[index];
        ranked.weight[rank] = node.weight;
        ranked.parent[rank] = rankOf(tree, node.parent);
        ranked.child[rank][0] = rankOf(tree, node.child0);
        ranked.child[rank][1] = rankOf(tree, node.child1);
        ranked.symbol[rank] = symbolOf(node);
        ranked.node[rank] = static_cast<int16_t>(index);
        ranked.mark[rank] = node.mark;
    }
}

void rankedToTree(HuffTree& tree, const RankedTree& ranked) {
    auto nodeAt = [&](int rank) { return rank == kSinkRank ? -1 : ranked.node[rank]; };
    tree.nodeCount = kTreeNodes;
    for (int rank = 1; rank <= kTreeNodes; ++rank) {
        HuffNode& node = tree.nodes[ranked.node[rank]];
        node.parent = nodeAt(ranked.parent[rank]);
        node.child0 = nodeAt(ranked.child[rank][0]);
        node.child1 = nodeAt(ranked.child[rank][1]);
        node.weight = ranked.weight[rank];
        node.order = rank;
        int32_t symbol = ranked.symbol[rank];
        if (symbol == kNoSymbol) {
            node.kind = Intermediate;
            node.value = 0;
        } else if (isLiteralSymbol(symbol)) {
            node.kind = Literal;
            node.value = static_cast<uint8_t>(symbol);
        } else {
            node.kind = Length;
            node.value = static_cast<uint8_t>(matchLengthOfSymbol(symbol));
        }
        node.mark = ranked.mark[rank];
        tree.orderIndex[rank] = ranked.node[rank];
    }
}

}  // namespace morn
