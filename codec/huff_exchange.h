// The exchange of two nodes, shared by the fast and the reference model:
// the updated node and its partner change places under their parents,
// with their subtrees, and swap their orders; no other node changes its
// order. Both subtrees are then marked as moved.
#pragma once

#include <cstdint>
#include <utility>

#include "huff_tree.h"

namespace morn {

// Orders list the nodes by non-decreasing weight, so one weight holds a run
// of consecutive orders. Given that `position` and `position + 1` weigh
// `weight`, the last position of that run before `end`: gallop upwards,
// then bisect. weightAt(p) gives the weight at order p.
template <typename WeightAt>
inline int lastPositionOfWeight(int position, int32_t weight, int end, WeightAt weightAt) {
    int low = position + 1;
    int step = 2;
    int high = position + step;
    while (high < end && weightAt(high) == weight) {
        low = high;
        step *= 2;
        high = position + step;
    }
    if (high > end) high = end;
    while (high - low > 1) {
        int middle = low + (high - low) / 2;
        if (weightAt(middle) == weight) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Prints the message that a broken parent link earns; decoding goes on.
void reportInternalError();

inline void replaceChild(HuffNode& parent, int oldChild, int newChild) {
    if (parent.child0 == oldChild) {
        parent.child0 = newChild;
    } else if (parent.child1 == oldChild) {
        parent.child1 = newChild;
    } else {
        reportInternalError();
    }
}

template <void (*markSubtree)(HuffTree&, int)>
inline void exchangeNodes(HuffTree& tree, int updated, int partner) {
    HuffNode& b = tree.nodes[updated];
    HuffNode& e = tree.nodes[partner];
    int partnerParent = e.parent;
    int updatedParent = b.parent;
    // Partner's parent first: done in this order, two siblings end up
    // swapped under their common parent.
    replaceChild(tree.nodes[partnerParent], partner, updated);
    replaceChild(tree.nodes[updatedParent], updated, partner);
    e.parent = updatedParent;
    b.parent = partnerParent;
    std::swap(b.order, e.order);
    tree.orderIndex[b.order] = updated;
    tree.orderIndex[e.order] = partner;
    markSubtree(tree, partner);
    markSubtree(tree, updated);
}

}  // namespace morn
