// The exchange of two nodes, shared by the fast and the reference model:
// the updated node and its partner change places under their parents,
// with their subtrees, and swap their orders; no other node changes its
// order. Both subtrees are then marked as moved.
#pragma once

#include <utility>

#include "huff_tree.h"

namespace morn {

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
