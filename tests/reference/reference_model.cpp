/*
 * Decodes a bit stream of literals and window copies whose prefix codes come from a Huffman tree
 * that adapts after each symbol. hufDecode walks the tree from the root to a leaf, carries out
 * that leaf's symbol and passes the leaf to hufUpdate, which raises the weights on the path to the
 * root and first rebuilds the tree when the root's weight is full. Nodes keep their table index
 * while their order, the rank by weight, moves; orderIndex maps an order back to an index and must
 * change together with it. nodeTableOf writes an OrderedTree, which is indexed by order, in this
 * same table form.
 */
#include "reference_model.h"

#include <cstdio>

#include <memory>
#include <utility>

#include "lz_decoder.h"

namespace morn::reference {

void hufMarkSubtree(HuffTree& tree, int node) {
    HuffNode& current = tree.nodes[node];
    current.mark = 1;
    if (current.child0 != -1) hufMarkSubtree(tree, current.child0);
    if (current.child1 != -1) hufMarkSubtree(tree, current.child1);
}

// Leaves round up, so a weight of 1 stays 1 and does not fall to 0. Inner nodes are summed again
// from their children, not halved: leaves 3 and 5 become 2 and 3 and their parent 5, where halving
// 8 would give 4.
int hufHalveWeights(HuffTree& tree, int node) {
    HuffNode& current = tree.nodes[node];
    if (isLeaf(current)) {
        current.weight = (current.weight + 1) / 2;
    } else {
        current.weight = hufHalveWeights(tree, current.child0) + hufHalveWeights(tree, current.child1);
    }
    return current.weight;
}

// Stores the level in `order` as a negative marker, -1 for the root and -2 for its children, so
// that it cannot be mistaken for the final orders, which start at 1. Returns the number of levels
// below and including the root, 1 for a lone root.
int hufNumberDepths(HuffTree& tree, int node, int depth) {
    HuffNode& current = tree.nodes[node];
    current.order = -(depth + 1);
    int deepest = depth + 1;
    if (current.child0 != -1) {
        int below = hufNumberDepths(tree, current.child0, depth + 1);
        if (below > deepest) deepest = below;
    }
    if (current.child1 != -1) {
        int below = hufNumberDepths(tree, current.child1, depth + 1);
        if (below > deepest) deepest = below;
    }
    return deepest;
}

namespace {

// Among the scratch entries 1..end-1 that have no parent yet (and are not
// `excluded`), the one with the least weight; the lowest entry on ties.
int lightestOrphan(const HuffNode* scratch, int end, int excluded) {
    int best = -1;
    // An entry must weigh less than kFullWeight to be found at all; if none does, the result is
    // -1.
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

// Expects the leaves in entries 1 to kSymbolCount and builds the inner nodes behind them. The
// lighter of the two orphans becomes child0.
void mergeScratch(HuffNode* scratch, int nodeCount) {
    for (int entry = kSymbolCount + 1; entry <= nodeCount; ++entry) {
        int first = lightestOrphan(scratch, entry, -1);
        // `first` has no parent set yet, so it has to be excluded by hand or it would be found
        // twice.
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
        // Counted beforehand because numbering a node overwrites its marker and so takes it out of
        // the level being scanned.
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
            tree.nodes[best].order = nextOrder;
            tree.orderIndex[nextOrder++] = best;
        }
    }
}

}  // namespace

// Node indices are dealt out afresh and marks are cleared, so an index held from before the call
// no longer names the same node.
void hufRebuildTree(HuffTree& tree) {
    hufHalveWeights(tree, kRootNode);

    HuffNode scratch[kTreeNodes + 1] = {};
    int filled = 0;
    // Leaves are taken in their old order, which decides ties in the merge: of two equal halved
    // weights, the one with the lower old order is merged first.
    for (int order = 1; order <= tree.nodeCount; ++order) {
        const HuffNode& node = tree.nodes[tree.orderIndex[order]];
        if (!isLeaf(node)) continue;
        scratch[++filled] = HuffNode{-1, -1, -1, node.weight, -1, node.kind, node.value, 0};
    }
    mergeScratch(scratch, tree.nodeCount);

    // The last entry made is the root; it moves to entry 0.
    scratch[kRootNode] = scratch[tree.nodeCount];
    // The root's children still name its former entry as their parent. That entry lies just past
    // the range copied below, so the links must be moved to kRootNode first.
    scratch[scratch[kRootNode].child0].parent = kRootNode;
    scratch[scratch[kRootNode].child1].parent = kRootNode;
    for (int index = 0; index < tree.nodeCount; ++index) tree.nodes[index] = scratch[index];

    numberByLevels(tree, hufNumberDepths(tree, kRootNode, 0));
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

}  // namespace

// Both kind and value must match, since a literal and a copy length may have the same value.
// Returns -1 when there is no such leaf.
int findLeaf(const HuffTree& tree, uint8_t kind, uint8_t value) {
    for (int index = 0; index < tree.nodeCount; ++index) {
        if (tree.nodes[index].kind == kind && tree.nodes[index].value == value) return index;
    }
    return -1;
}

namespace {

void replaceChild(HuffNode& parent, int oldChild, int newChild, ReportFunction report) {
    if (parent.child0 == oldChild) {
        parent.child0 = newChild;
    } else if (parent.child1 == oldChild) {
        parent.child1 = newChild;
    } else if (report) {
        report("Internal error in hufDecode()\n");
    }
}

// The updated node and its partner change places under their parents, with
// their subtrees, and swap their orders; both subtrees are then marked.
void exchangeNodes(HuffTree& tree, int updated, int partner, ReportFunction report) {
    HuffNode& b = tree.nodes[updated];
    HuffNode& e = tree.nodes[partner];
    int partnerParent = e.parent;
    int updatedParent = b.parent;
    // Partner's parent first: done in this order, two siblings end up
    // swapped under their common parent.
    replaceChild(tree.nodes[partnerParent], partner, updated, report);
    // With siblings held as child0 = updated and child1 = partner, the first call leaves updated
    // in both slots; this one tests child0 first and gives partner, updated.
    replaceChild(tree.nodes[updatedParent], updated, partner, report);
    e.parent = updatedParent;
    b.parent = partnerParent;
    std::swap(b.order, e.order);
    // Relies on the orders having been swapped already.
    tree.orderIndex[b.order] = updated;
    tree.orderIndex[e.order] = partner;
    hufMarkSubtree(tree, partner);
    hufMarkSubtree(tree, updated);
}

}  // namespace

void hufUpdate(HuffTree& tree, int leaf, ReportFunction report) {
    if (tree.nodes[kRootNode].weight == kFullWeight) {
        uint8_t kind = tree.nodes[leaf].kind;
        uint8_t value = tree.nodes[leaf].value;
        hufRebuildTree(tree);
        leaf = findLeaf(tree, kind, value);
    }
    int node = leaf;
    while (node != kRootNode) {
        int partner = findPartner(tree, node);
        // The exchange comes before the increment so that weights keep rising with order: for
        // weights 2, 2, 2, 3, raising the first node moves it to third place and gives 2, 2, 3, 3.
        // The climb then follows the node's new parent.
        if (partner != node) exchangeNodes(tree, node, partner, report);
        tree.nodes[node].weight += 1;
        node = tree.nodes[node].parent;
    }
    tree.nodes[kRootNode].weight += 1;
}

// Links in OrderedTree are orders and become node indices here; kSinkOrder, meaning no node,
// becomes -1.
void nodeTableOf(HuffTree& view, const OrderedTree& tree) {
    auto indexAt = [&](int order) { return order == kSinkOrder ? -1 : tree.node[order].index; };
    view.nodeCount = kTreeNodes;
    view.orderIndex[0] = -1;
    for (int order = 1; order <= kTreeNodes; ++order) {
        const OrderedNode& node = tree.node[order];
        view.nodes[node.index] = HuffNode{indexAt(tree.parent[order]),
                                          indexAt(node.child[0]),
                                          indexAt(node.child[1]),
                                          tree.weight[order],
                                          order,
                                          node.kind,
                                          node.value,
                                          tree.mark[order]};
        view.orderIndex[order] = node.index;
    }
}

namespace {

// Works as a wrap-around only while kWindowSize is a power of two.
constexpr int kWindowMask = kWindowSize - 1;

void putByte(Decoder& decoder, uint8_t byte) {
    LzWindow& window = decoder.window;
    window.bytes[window.writePos] = byte;
    deliverBytes(decoder.settings.sink, &byte, 1);
    window.writePos = (window.writePos + 1) & kWindowMask;
}

}  // namespace

namespace {

void reportOnStandardError(const char* message) { std::fputs(message, stderr); }

}  // namespace

// Returns 0 when decodedLength is reached, at once if it is zero or negative, and -1 when getBits
// fails; bytes delivered before the failure stay delivered.
int hufDecode(Decoder& decoder, int32_t decodedLength) {
    auto tree = std::make_unique<HuffTree>();
    hufInitTree(*tree);
    primeWindow(decoder.window, decoder.settings.window);
    decoder.rdispmax = 0;
    BitReader& reader = decoder.reader;
    for (int64_t left = decodedLength; left > 0;) {
        int leaf = kRootNode;
        while (tree->nodes[leaf].kind == Intermediate) {
            int bit = getBits(reader, 1);
            if (bit < 0) return -1;
            leaf = bit ? tree->nodes[leaf].child1 : tree->nodes[leaf].child0;
        }
        // A reference into the tree, which hufUpdate may reorder or rebuild, so the symbol must be
        // used up before that call.
        const HuffNode& symbol = tree->nodes[leaf];
        if (symbol.kind == Literal) {
            putByte(decoder, symbol.value);
            left -= 1;
        } else {
            int distanceClass = getBits(reader, 5);
            if (distanceClass < 0) return -1;
            int extraBits = extraBitsForClass(distanceClass);
            int extra = getBits(reader, extraBits);
            if (extra < 0) return -1;
            // The class supplies the high bits: class 5 with 3 extra bits of value 2 gives 5 * 8 +
            // 2 = 42.
            int distance = distanceFromDisp((distanceClass << extraBits) + extra);
            if (distance > decoder.rdispmax) decoder.rdispmax = distance;
            // Distance 0 means the byte written last. At writePos 0 that is -1, which the mask
            // turns into kWindowSize - 1.
            int source = (decoder.window.writePos - distance - 1) & kWindowMask;
            for (int copied = 0; copied < symbol.value; ++copied) {
                // Copying byte by byte lets a run read what it has just written: distance 0 with
                // length 5 repeats the last byte five times.
                putByte(decoder, decoder.window.bytes[source]);
                source = (source + 1) & kWindowMask;
            }
            // A copy is not cut at decodedLength: with 2 left, a length of 5 delivers all five
            // bytes and leaves -3, which is why the loop tests for left > 0.
            left -= symbol.value;
        }
        hufUpdate(*tree, leaf, reportOnStandardError);
    }
    return 0;
}

}  // namespace morn::reference
