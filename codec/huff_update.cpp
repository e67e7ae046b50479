#include "huff_update.h"

#include <algorithm>
#include <cstdio>

#include "huff_exchange.h"
#include "output_buffer.h"
#include "trace.h"

namespace morn {

void reportInternalError() { std::fputs("Internal error in hufDecode()\n", stderr); }

void hufMarkSubtree(HuffTree& tree, int node) {
    HuffNode& current = tree.nodes[node];
    if (current.mark) return;  // everything below is marked already
    current.mark = 1;
    if (current.child0 != -1) hufMarkSubtree(tree, current.child0);
    if (current.child1 != -1) hufMarkSubtree(tree, current.child1);
}

namespace {

int32_t weightAtOrder(const HuffTree& tree, int order) { return tree.nodes[tree.orderIndex[order]].weight; }

// The highest order whose node weighs `weight`, given that `order` and
// `order + 1` do.
int lastOrderOfWeight(const HuffTree& tree, int order, int32_t weight) {
    return lastPositionOfWeight(order, weight, tree.nodeCount + 1,
                                [&](int position) { return weightAtOrder(tree, position); });
}

void halveWeights(HuffTree& tree) {
    // Children come before their parents in the order numbering.
    for (int order = 1; order <= tree.nodeCount; ++order) {
        HuffNode& node = tree.nodes[tree.orderIndex[order]];
        node.weight = isLeaf(node) ? (node.weight + 1) / 2
                                   : tree.nodes[node.child0].weight + tree.nodes[node.child1].weight;
    }
}

// Merges the 314 sorted leaves of scratch[1..314] into a Huffman tree in
// scratch[315..nodeCount]: always the two lightest entries without a
// parent, the lower entry first among equal weights.
void mergeScratch(HuffNode* scratch, int nodeCount) {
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
    for (int entry = kSymbolCount + 1; entry <= nodeCount; ++entry) {
        int first = takeLightest(entry);
        int second = takeLightest(entry);
        scratch[entry] = HuffNode{-1, first,        second, scratch[first].weight + scratch[second].weight,
                                  -1, Intermediate, 0,      0};
        scratch[first].parent = entry;
        scratch[second].parent = entry;
    }
}

// Deepest level first, within a level by weight, then by node index.
void numberByLevels(HuffTree& tree) {
    int depth[kTreeNodes];
    depth[kRootNode] = 0;
    // Every parent other than the root was made after its children, so it
    // has the higher index.
    for (int index = tree.nodeCount - 1; index >= 1; --index)
        depth[index] = depth[tree.nodes[index].parent] + 1;
    int sorted[kTreeNodes];
    for (int index = 0; index < tree.nodeCount; ++index) sorted[index] = index;
    std::sort(sorted, sorted + tree.nodeCount, [&](int a, int b) {
        if (depth[a] != depth[b]) return depth[a] > depth[b];
        if (tree.nodes[a].weight != tree.nodes[b].weight) return tree.nodes[a].weight < tree.nodes[b].weight;
        return a < b;
    });
    for (int position = 0; position < tree.nodeCount; ++position) {
        tree.nodes[sorted[position]].order = position + 1;
        tree.orderIndex[position + 1] = sorted[position];
    }
}

}  // namespace

int hufRebuildTree(HuffTree& tree, int leaf) {
    halveWeights(tree);

    HuffNode scratch[kTreeNodes + 1] = {};
    int filled = 0;
    int newLeaf = -1;
    for (int order = 1; order <= tree.nodeCount; ++order) {
        int index = tree.orderIndex[order];
        const HuffNode& node = tree.nodes[index];
        if (!isLeaf(node)) continue;
        scratch[++filled] = HuffNode{-1, -1, -1, node.weight, -1, node.kind, node.value, 0};
        if (index == leaf) newLeaf = filled;
    }
    mergeScratch(scratch, tree.nodeCount);

    // The last entry made is the root; it moves to entry 0.
    scratch[kRootNode] = scratch[tree.nodeCount];
    scratch[scratch[kRootNode].child0].parent = kRootNode;
    scratch[scratch[kRootNode].child1].parent = kRootNode;
    std::copy(scratch, scratch + tree.nodeCount, tree.nodes);

    numberByLevels(tree);
    return newLeaf;
}

void hufUpdate(HuffTree& tree, int leaf, int verbosity, OutputBuffer* trace) {
    if (tree.nodes[kRootNode].weight == kFullWeight) {
        if (trace && verbosity >= 1) trace->write("\nWEIGHT FULL\n");
        leaf = hufRebuildTree(tree, leaf);
    }
    const bool traceExchanges = trace && verbosity >= 2;
    int node = leaf;
    while (node != kRootNode) {
        HuffNode& current = tree.nodes[node];
        // Usually the next order up is heavier already and nothing moves.
        // The root, the heaviest node, is never reached from below.
        if (weightAtOrder(tree, current.order + 1) == current.weight) {
            int partner = tree.orderIndex[lastOrderOfWeight(tree, current.order, current.weight)];
            if (traceExchanges) traceExchange(*trace, tree, node, partner);
            exchangeNodes<hufMarkSubtree>(tree, node, partner);
        }
        current.weight += 1;
        node = current.parent;
    }
    tree.nodes[kRootNode].weight += 1;
}

}  // namespace morn
