/*
 * After each decoded symbol, hufUpdate raises the weights from the symbol's leaf up to the root,
 * first swapping each node with the partner findPartner picks, if that is another node. If the
 * root already weighs kFullWeight, hufRebuildTree runs before that: it halves the leaf weights,
 * merges the leaves into a new tree in a scratch table, copies it over the node table and numbers
 * the nodes again. The steps share the HuffTree, where orderIndex must stay the inverse of the
 * nodes' `order`; only while a rebuild numbers the nodes does `order` hold negative level markers.
 */
#include "huff_literal.h"

#include "huff_exchange.h"
#include "output_buffer.h"
#include "trace.h"

namespace morn::literal {

// Visits the whole subtree even below nodes already marked; the -1 children of a leaf end the
// recursion.
void hufMarkSubtree(HuffTree& tree, int node) {
    HuffNode& current = tree.nodes[node];
    current.mark = 1;
    if (current.child0 != -1) literal::hufMarkSubtree(tree, current.child0);
    if (current.child1 != -1) literal::hufMarkSubtree(tree, current.child1);
}

int hufHalveWeights(HuffTree& tree, int node) {
    HuffNode& current = tree.nodes[node];
    if (isLeaf(current)) {
        // Rounding up turns 5 into 3 and keeps 1 at 1, so a positive weight never drops to zero.
        current.weight = (current.weight + 1) / 2;
    } else {
        // The sum of the halved children, not half the old weight: two leaves of 1 keep their
        // parent at 2.
        current.weight =
            literal::hufHalveWeights(tree, current.child0) + literal::hufHalveWeights(tree, current.child1);
    }
    return current.weight;
}

int hufNumberDepths(HuffTree& tree, int node, int depth) {
    HuffNode& current = tree.nodes[node];
    // A level marker, -1 for the root and -2 for its children; being negative, it can't be
    // mistaken for a final order, which starts at 1.
    current.order = -(depth + 1);
    int deepest = depth + 1;
    if (current.child0 != -1) {
        int below = literal::hufNumberDepths(tree, current.child0, depth + 1);
        if (below > deepest) deepest = below;
    }
    if (current.child1 != -1) {
        int below = literal::hufNumberDepths(tree, current.child1, depth + 1);
        if (below > deepest) deepest = below;
    }
    return deepest;
}

namespace {

// Among the scratch entries 1..end-1 that have no parent yet (and are not
// `excluded`), the one with the least weight; the lowest entry on ties.
int lightestOrphan(const HuffNode* scratch, int end, int excluded) {
    int best = -1;
    int32_t bestWeight = kFullWeight;
    for (int entry = 1; entry < end; ++entry) {
        if (scratch[entry].parent != -1 || entry == excluded) continue;
        if (scratch[entry].weight < bestWeight) {
            best = entry;
            bestWeight = scratch[entry].weight;
        }
    }
    return best;
}

void mergeScratch(HuffNode* scratch, int nodeCount) {
    for (int entry = kSymbolCount + 1; entry <= nodeCount; ++entry) {
        int first = lightestOrphan(scratch, entry, -1);
        // `first` has no parent until the new entry is stored, so it must be excluded here or it
        // would be picked twice.
        int second = lightestOrphan(scratch, entry, first);
        scratch[entry] = HuffNode{-1, first,        second, scratch[first].weight + scratch[second].weight,
                                  -1, Intermediate, 0,      0};
        scratch[first].parent = entry;
        scratch[second].parent = entry;
    }
}

// Numbers the nodes from the deepest level to the root; within a level by
// increasing weight, the lowest node index first among equal weights.
void numberByLevels(HuffTree& tree, int levels) {
    int nextOrder = 1;
    for (int marker = -levels; marker <= -1; ++marker) {
        int count = 0;
        for (int index = 0; index < tree.nodeCount; ++index) {
            if (tree.nodes[index].order == marker) ++count;
        }
        for (; count > 0; --count) {
            int best = -1;
            for (int index = 0; index < tree.nodeCount; ++index) {
                if (tree.nodes[index].order != marker) continue;
                if (best == -1 || tree.nodes[index].weight < tree.nodes[best].weight) best = index;
            }
            // The positive order drops this node from later scans for `marker`, so the next pass
            // finds the next lightest.
            tree.nodes[best].order = nextOrder;
            tree.orderIndex[nextOrder++] = best;
        }
    }
}

}  // namespace

void hufRebuildTree(HuffTree& tree) {
    literal::hufHalveWeights(tree, kRootNode);

    HuffNode scratch[kTreeNodes + 1] = {};
    int filled = 0;
    // Leaves enter the scratch table by their old order, so among equal weights the merge takes
    // the one that ranked lower before.
    for (int order = 1; order <= tree.nodeCount; ++order) {
        const HuffNode& node = tree.nodes[tree.orderIndex[order]];
        if (!isLeaf(node)) continue;
        scratch[++filled] = HuffNode{-1, -1, -1, node.weight, -1, node.kind, node.value, 0};
    }
    mergeScratch(scratch, tree.nodeCount);

    // The last entry made is the root; it moves to entry 0.
    scratch[kRootNode] = scratch[tree.nodeCount];
    // Both children still name the last entry as parent, which the copy below leaves out.
    scratch[scratch[kRootNode].child0].parent = kRootNode;
    scratch[scratch[kRootNode].child1].parent = kRootNode;
    for (int index = 0; index < tree.nodeCount; ++index) tree.nodes[index] = scratch[index];

    numberByLevels(tree, literal::hufNumberDepths(tree, kRootNode, 0));
}

namespace {

// The node with exactly the weight of `node` and the highest order, found
// by scanning the table in index order; `node` itself when none is higher.
int findPartner(const HuffTree& tree, int node) {
    int partner = node;
    int32_t weight = tree.nodes[node].weight;
    int32_t best = tree.nodes[node].order;
    for (int index = 0; index < tree.nodeCount; ++index) {
        if (tree.nodes[index].weight == weight && tree.nodes[index].order > best) {
            partner = index;
            best = tree.nodes[index].order;
        }
    }
    return partner;
}

int findLeaf(const HuffTree& tree, uint8_t kind, uint8_t value) {
    for (int index = 0; index < tree.nodeCount; ++index) {
        if (tree.nodes[index].kind == kind && tree.nodes[index].value == value) return index;
    }
    return -1;
}

}  // namespace

void hufUpdate(HuffTree& tree, int leaf, int verbosity, OutputBuffer* trace) {
    if (tree.nodes[kRootNode].weight == kFullWeight) {
        if (trace && verbosity >= 1) trace->write("\nWEIGHT FULL\n");
        uint8_t kind = tree.nodes[leaf].kind;
        uint8_t value = tree.nodes[leaf].value;
        literal::hufRebuildTree(tree);
        // The rebuild gave the leaves new indices, so the old one may now name another node.
        leaf = findLeaf(tree, kind, value);
    }
    int node = leaf;
    while (node != kRootNode) {
        // Exchanging before the gain keeps orders sorted by weight: with weights 3, 3, 3, 4, the
        // first moves to third place and the gain gives 3, 3, 4, 4.
        int partner = findPartner(tree, node);
        if (partner != node) {
            if (trace && verbosity >= 2) traceExchange(*trace, tree, node, partner);
            exchangeNodes<literal::hufMarkSubtree>(tree, node, partner);
        }
        tree.nodes[node].weight += 1;
        // Read after the exchange, so the climb goes on from the node's new place.
        node = tree.nodes[node].parent;
    }
    tree.nodes[kRootNode].weight += 1;
}

}  // namespace morn::literal
