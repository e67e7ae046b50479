#include "huff_model.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace morn {

namespace {

// Marks the subtree at `order`. A marked node's subtree is marked already
// (marks go to whole subtrees and exchanges move whole subtrees), so the
// walk stops at the first mark; the sink counts as marked.
void markSubtree(OrderedTree& tree, int order) {
    if (tree.mark[order]) return;
    tree.mark[order] = 1;
    markSubtree(tree, tree.node[order].child[0]);
    markSubtree(tree, tree.node[order].child[1]);
}

// The node just moved to `order` gets its mark whatever the entry held
// before; below it the marks are the moved nodes' own.
void markMoved(OrderedTree& tree, int order) {
    tree.mark[order] = 1;
    markSubtree(tree, tree.node[order].child[0]);
    markSubtree(tree, tree.node[order].child[1]);
}

void fillPrefix(OrderedTree& tree, int order, int depth, int code) {
    const int bits = tree.prefixBits;
    bool leaf = isLeafAt(tree, order);
    tree.prefixWork += 1;
    if (leaf || depth == bits) {
        int span = 1 << (bits - depth);
        tree.prefixWork += span;
        for (int entry = code * span; entry < (code + 1) * span; ++entry) {
            tree.prefix[entry] = PrefixStep{static_cast<int16_t>(order), static_cast<int16_t>(depth)};
        }
        // A leaf above the shortcut's depth may turn into an inner node.
        if (depth == bits) return;
    }
    tree.prefixRole[order] = leaf ? kEndsPrefixEarly : kOnPrefixPath;
    tree.prefixDepth[order] = static_cast<uint8_t>(depth);
    tree.prefixCode[order] = static_cast<uint8_t>(code);
    if (leaf) return;
    const int16_t* child = tree.node[order].child;
    if (depth + 1 == bits) {
        // The children end the shortcut whatever they hold: one entry each.
        tree.prefixWork += 2;
        tree.prefix[code * 2] = PrefixStep{child[0], static_cast<int16_t>(bits)};
        tree.prefix[code * 2 + 1] = PrefixStep{child[1], static_cast<int16_t>(bits)};
        return;
    }
    fillPrefix(tree, child[0], depth + 1, code * 2);
    fillPrefix(tree, child[1], depth + 1, code * 2 + 1);
}

// The entries with a role form a subtree from the root, so clearing stops
// at the first entry without one (the sink below a leaf has none).
void clearPrefixRoles(OrderedTree& tree, int order) {
    if (!tree.prefixRole[order]) return;
    tree.prefixWork += 1;
    tree.prefixRole[order] = 0;
    clearPrefixRoles(tree, tree.node[order].child[0]);
    clearPrefixRoles(tree, tree.node[order].child[1]);
}

// An entry whose part of the shortcut an exchange changed: one the shortcut
// passes through, or one where it ends early that now holds an inner node.
// (Where it ends early and a leaf came in, its entries are right as they
// are.)
bool prefixChangedAt(const OrderedTree& tree, int order) {
    uint8_t role = tree.prefixRole[order];
    return role == kOnPrefixPath || (role == kEndsPrefixEarly && !isLeafAt(tree, order));
}

// After the nodes of two entries changed places: the roles below both go,
// and the shortcut is made again below each entry whose part changed. The
// entries themselves keep their place, depth and code.
void redoPrefix(OrderedTree& tree, int lower, int upper) {
    bool redoLower = prefixChangedAt(tree, lower);
    bool redoUpper = prefixChangedAt(tree, upper);
    for (int side = 0; side < 2; ++side) {
        clearPrefixRoles(tree, tree.node[lower].child[side]);
        clearPrefixRoles(tree, tree.node[upper].child[side]);
    }
    if (redoLower) fillPrefix(tree, lower, tree.prefixDepth[lower], tree.prefixCode[lower]);
    if (redoUpper) fillPrefix(tree, upper, tree.prefixDepth[upper], tree.prefixCode[upper]);
}

// Makes the shortcut anew at the depth it has, and starts counting its
// cost afresh.
void makePrefix(OrderedTree& tree) {
    std::memset(tree.prefixRole, 0, sizeof tree.prefixRole);
    fillPrefix(tree, kRootOrder, 0, 0);
    tree.prefixWork = 0;
    tree.symbolsToLook = kPrefixWindow;
}

void setBounds(OrderedTree& tree) {
    for (int order : {kSinkOrder, kSentinelOrder}) {
        tree.weight[order] = order == kSinkOrder ? 0 : INT32_MAX;
        tree.parent[order] = kSinkOrder;
        tree.mark[order] = 1;
        tree.node[order] = OrderedNode{{kSinkOrder, kSinkOrder}, -1, Intermediate, 0};
    }
}

// The starting tree, built once as a node table and laid out by order.
OrderedTree makeStartingTree() {
    HuffTree table{};
    hufInitTree(table);
    OrderedTree tree{};
    // Every item starts young, with the shallowest shortcut; a tree that
    // settles near the root soon earns a deeper one.
    tree.prefixBits = kMinPrefixBits;
    setBounds(tree);
    auto orderOf = [&](int index) {
        return static_cast<int16_t>(index < 0 ? kSinkOrder : table.nodes[index].order);
    };
    for (int order = 1; order <= kTreeNodes; ++order) {
        int index = table.orderIndex[order];
        const HuffNode& node = table.nodes[index];
        tree.weight[order] = node.weight;
        tree.parent[order] = orderOf(node.parent);
        tree.mark[order] = node.mark;
        tree.node[order] = OrderedNode{
            {orderOf(node.child0), orderOf(node.child1)}, static_cast<int16_t>(index), node.kind, node.value};
    }
    makePrefix(tree);
    return tree;
}

// One node of the rebuild, as the merge makes it: scratch entries 1..314
// are the leaves in their old order, 315..627 the merged nodes in the
// order they were made; the last is the root.
struct RebuildEntry {
    int32_t weight;
    int16_t parent;
    int16_t child[2];
    uint8_t kind;
    uint8_t value;
};

// Merges the sorted leaves of scratch[1..314] into a Huffman tree in
// scratch[315..627]: always the two lightest entries without a parent, the
// lower entry first among equal weights.
void mergeScratch(RebuildEntry* scratch) {
    int nextLeaf = 1;
    int nextMerged = kSymbolCount + 1;
    auto takeLightest = [&](int end) {
        bool leafLeft = nextLeaf <= kSymbolCount;
        bool mergedLeft = nextMerged < end;
        // A leaf has the lower entry, so it wins a tie.
        if (leafLeft && (!mergedLeft || scratch[nextLeaf].weight <= scratch[nextMerged].weight))
            return nextLeaf++;
        return nextMerged++;
    };
    for (int entry = kSymbolCount + 1; entry <= kTreeNodes; ++entry) {
        int first = takeLightest(entry);
        int second = takeLightest(entry);
        scratch[entry] = RebuildEntry{scratch[first].weight + scratch[second].weight,
                                      -1,
                                      {static_cast<int16_t>(first), static_cast<int16_t>(second)},
                                      Intermediate,
                                      0};
        scratch[first].parent = static_cast<int16_t>(entry);
        scratch[second].parent = static_cast<int16_t>(entry);
    }
}

}  // namespace

void hufInitTree(OrderedTree& tree) {
    static const OrderedTree startingTree = makeStartingTree();
    tree = startingTree;
}

void retunePrefix(OrderedTree& tree) {
    int costPerSymbol = tree.prefixWork / kPrefixWindow;
    if (costPerSymbol > kShallowerAbove && tree.prefixBits > kMinPrefixBits) {
        tree.prefixBits -= 2;
        makePrefix(tree);
    } else if (costPerSymbol < kDeeperBelow && tree.prefixBits < kMaxPrefixBits) {
        tree.prefixBits += 2;
        makePrefix(tree);
    } else {
        tree.prefixWork = 0;
        tree.symbolsToLook = kPrefixWindow;
    }
}

int lastOrderOfWeight(const OrderedTree& tree, int order) {
    // Orders list the nodes by non-decreasing weight, so one weight holds a
    // run of consecutive orders: gallop upwards, then bisect. The sentinel
    // ends every run.
    const int32_t weight = tree.weight[order];
    int low = order + 1;
    int step = 2;
    int high = order + step;
    while (high < kSentinelOrder && tree.weight[high] == weight) {
        low = high;
        step *= 2;
        high = order + step;
    }
    if (high > kSentinelOrder) high = kSentinelOrder;
    while (high - low > 1) {
        int middle = low + (high - low) / 2;
        if (tree.weight[middle] == weight) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

void afterExchangeUpkeep(OrderedTree& tree, int lower, int upper, bool keepMarks) {
    if (prefixChangedAt(tree, lower) || prefixChangedAt(tree, upper)) redoPrefix(tree, lower, upper);
    if (!keepMarks) return;
    markMoved(tree, upper);
    markMoved(tree, lower);
}

int hufRebuildTree(OrderedTree& tree, int order) {
    // Halve: children come before their parents in the order numbering.
    for (int current = 1; current <= kTreeNodes; ++current) {
        const int16_t* child = tree.node[current].child;
        tree.weight[current] = isLeafAt(tree, current) ? (tree.weight[current] + 1) / 2
                                                       : tree.weight[child[0]] + tree.weight[child[1]];
    }

    // The leaves, by their old order, then the merge.
    RebuildEntry scratch[kTreeNodes + 1];
    int filled = 0;
    int leafEntry = 0;
    for (int current = 1; current <= kTreeNodes; ++current) {
        if (!isLeafAt(tree, current)) continue;
        const OrderedNode& node = tree.node[current];
        scratch[++filled] = RebuildEntry{tree.weight[current], -1, {-1, -1}, node.kind, node.value};
        if (current == order) leafEntry = filled;
    }
    mergeScratch(scratch);

    // The root (the last entry) becomes node 0, every other entry keeps its
    // number as its node index. Depths from the root down: every parent was
    // made after its children, so it has the higher entry.
    auto indexOf = [](int entry) { return entry == kTreeNodes ? kRootNode : entry; };
    int depth[kTreeNodes + 1];
    depth[kTreeNodes] = 0;
    for (int entry = kTreeNodes - 1; entry >= 1; --entry) depth[entry] = depth[scratch[entry].parent] + 1;

    // Deepest level first, within a level by weight, then by node index:
    // one sort of keys that hold all three, the index last, from which the
    // entry follows.
    static_assert(kTreeNodes < (1 << 10) && kFullWeight < (1 << 22));
    uint64_t keys[kTreeNodes];
    for (int entry = 1; entry <= kTreeNodes; ++entry) {
        keys[entry - 1] = static_cast<uint64_t>(kTreeNodes - depth[entry]) << 32 |
                          static_cast<uint64_t>(scratch[entry].weight) << 10 |
                          static_cast<uint64_t>(indexOf(entry));
    }
    std::sort(keys, keys + kTreeNodes);
    int16_t orderOfEntry[kTreeNodes + 1];
    for (int position = 0; position < kTreeNodes; ++position) {
        int index = static_cast<int>(keys[position] & ((1 << 10) - 1));
        orderOfEntry[index == kRootNode ? kTreeNodes : index] = static_cast<int16_t>(position + 1);
    }

    for (int entry = 1; entry <= kTreeNodes; ++entry) {
        const RebuildEntry& made = scratch[entry];
        int current = orderOfEntry[entry];
        bool leaf = made.kind != Intermediate;
        tree.weight[current] = made.weight;
        tree.parent[current] =
            entry == kTreeNodes ? static_cast<int16_t>(kSinkOrder) : orderOfEntry[made.parent];
        tree.mark[current] = 0;
        tree.node[current] =
            OrderedNode{{leaf ? static_cast<int16_t>(kSinkOrder) : orderOfEntry[made.child[0]],
                         leaf ? static_cast<int16_t>(kSinkOrder) : orderOfEntry[made.child[1]]},
                        static_cast<int16_t>(indexOf(entry)),
                        made.kind,
                        made.value};
    }
    makePrefix(tree);
    return orderOfEntry[leafEntry];
}

}  // namespace morn
