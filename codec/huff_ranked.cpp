#include "huff_ranked.h"

#include <climits>
#include <cstring>

#include "huff_exchange.h"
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
    if (ranked.content[rank].mark) return;
    ranked.content[rank].mark = 1;
    markSubtree(ranked, ranked.content[rank].child[0]);
    markSubtree(ranked, ranked.content[rank].child[1]);
}

// The highest slot of `weight`, given that `rank` and `rank + 1` have it.
int lastRankOfWeight(const RankedTree& ranked, int rank, int32_t weight) {
    return lastPositionOfWeight(rank, weight, kSentinelRank, [&](int slot) { return ranked.weight[slot]; });
}

void fillPrefix(RankedTree& ranked, int rank, int depth, int code) {
    bool leaf = ranked.content[rank].symbol != kNoSymbol;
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
    const int32_t* child = ranked.content[rank].child;
    if (depth + 1 == kPrefixBits) {
        // The children end the shortcut whatever they hold: one entry each.
        ranked.prefix[code * 2] = PrefixStep{static_cast<int16_t>(child[0]), kPrefixBits};
        ranked.prefix[code * 2 + 1] = PrefixStep{static_cast<int16_t>(child[1]), kPrefixBits};
        return;
    }
    fillPrefix(ranked, child[0], depth + 1, code * 2);
    fillPrefix(ranked, child[1], depth + 1, code * 2 + 1);
}

// The slots with a role form a subtree from the root, so clearing stops at
// the first slot without one (the sink below a leaf has none).
void clearPrefixRoles(RankedTree& ranked, int rank) {
    if (!ranked.prefixRole[rank]) return;
    ranked.prefixRole[rank] = 0;
    clearPrefixRoles(ranked, ranked.content[rank].child[0]);
    clearPrefixRoles(ranked, ranked.content[rank].child[1]);
}

// A slot whose part of the shortcut an exchange changed: one the shortcut
// passes through, or one where it ends early that now holds an inner node.
// (Where it ends early and a leaf came in, its entries are right as they
// are.)
bool prefixChangedAt(const RankedTree& ranked, int rank) {
    uint8_t role = ranked.prefixRole[rank];
    return role == kOnPrefixPath || (role == kEndsPrefixEarly && ranked.content[rank].symbol == kNoSymbol);
}

// After the contents of two slots changed places: the roles below both go,
// and the shortcut is made again below each slot whose part changed. The
// slots themselves keep their place, depth and code.
void redoPrefix(RankedTree& ranked, int lower, int upper) {
    bool redoLower = prefixChangedAt(ranked, lower);
    bool redoUpper = prefixChangedAt(ranked, upper);
    for (int side = 0; side < 2; ++side) {
        clearPrefixRoles(ranked, ranked.content[lower].child[side]);
        clearPrefixRoles(ranked, ranked.content[upper].child[side]);
    }
    if (redoLower) fillPrefix(ranked, lower, ranked.prefixDepth[lower], ranked.prefixCode[lower]);
    if (redoUpper) fillPrefix(ranked, upper, ranked.prefixDepth[upper], ranked.prefixCode[upper]);
}

void makePrefix(RankedTree& ranked) {
    std::memset(ranked.prefixRole, 0, sizeof ranked.prefixRole);
    fillPrefix(ranked, kRootRank, 0, 0);
}

}  // namespace

int rankedLastOfWeight(const RankedTree& ranked, int rank) {
    return lastRankOfWeight(ranked, rank, ranked.weight[rank]);
}

void rankedAfterExchange(RankedTree& ranked, int lower, int upper) {
    if (prefixChangedAt(ranked, lower) || prefixChangedAt(ranked, upper)) redoPrefix(ranked, lower, upper);
    markSubtree(ranked, upper);
    markSubtree(ranked, lower);
}

int rankedRebuild(RankedTree& ranked, int rank, HuffTree& scratch) {
    rankedToTree(scratch, ranked);
    int leaf = hufRebuildTree(scratch, ranked.content[rank].node);
    rankedFromTree(ranked, scratch);
    return scratch.nodes[leaf].order;
}

void rankedFromTree(RankedTree& ranked, const HuffTree& tree) {
    for (int rank : {kSinkRank, kSentinelRank}) {
        ranked.weight[rank] = rank == kSinkRank ? 0 : INT32_MAX;
        ranked.parent[rank] = kSinkRank;
        ranked.content[rank].child[0] = ranked.content[rank].child[1] = kSinkRank;
        ranked.content[rank].symbol = kNoSymbol;
        ranked.content[rank].node = -1;
        ranked.content[rank].mark = 1;
    }
    for (int rank = 1; rank <= tree.nodeCount; ++rank) {
        int index = tree.orderIndex[rank];
        const HuffNode& node = tree.nodes[index];
        ranked.weight[rank] = node.weight;
        ranked.parent[rank] = rankOf(tree, node.parent);
        ranked.content[rank].child[0] = rankOf(tree, node.child0);
        ranked.content[rank].child[1] = rankOf(tree, node.child1);
        ranked.content[rank].symbol = symbolOf(node);
        ranked.content[rank].node = static_cast<int16_t>(index);
        ranked.content[rank].mark = node.mark;
    }
    makePrefix(ranked);
}

void rankedToTree(HuffTree& tree, const RankedTree& ranked) {
    auto nodeAt = [&](int rank) { return rank == kSinkRank ? -1 : ranked.content[rank].node; };
    tree.nodeCount = kTreeNodes;
    for (int rank = 1; rank <= kTreeNodes; ++rank) {
        HuffNode& node = tree.nodes[ranked.content[rank].node];
        node.parent = nodeAt(ranked.parent[rank]);
        node.child0 = nodeAt(ranked.content[rank].child[0]);
        node.child1 = nodeAt(ranked.content[rank].child[1]);
        node.weight = ranked.weight[rank];
        node.order = rank;
        int32_t symbol = ranked.content[rank].symbol;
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
        node.mark = ranked.content[rank].mark;
        tree.orderIndex[rank] = ranked.content[rank].node;
    }
}

}  // namespace morn
