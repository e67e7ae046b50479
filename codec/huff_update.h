// Adapting the Huffman model after every decoded symbol.
//
// The symbol's leaf and each node above it gain one unit of weight. Before
// a node gains, it changes places (with its subtree) with the node of the
// same weight that has the highest order, so that listing by order keeps
// listing by weight. When the root reaches kFullWeight the tree is rebuilt
// from halved leaf weights. Every later code depends on these steps and
// their tie-breaks: the stored data decodes only if they are followed to
// the letter.
//
// Why this is fast, and still exact:
// - Orders list the nodes by non-decreasing weight, so the nodes of one
//   weight hold consecutive orders: the partner, the highest order of that
//   weight, is found by looking at the next order up and, only when it has
//   the same weight, by galloping and bisecting over orderIndex. The table
//   scan of the reference model finds the same node.
// - A marked node's whole subtree is always marked (marking takes whole
//   subtrees, and exchanges move whole subtrees), so marking stops at the
//   first node already marked: each node is marked once per tree build.
// - The rebuild's leaves arrive sorted by weight and the merged nodes are
//   made in non-decreasing weight, so two queues give the two lightest
//   entries, ties going to the lower entry as the scan would; the level
//   numbering is one sort by (depth, weight, index).
// The trace, the tree dumps and the test encoder use this form; the plain
// decode loop runs the same model laid out by order (huff_ranked.h), which
// converts to and from it and borrows its rebuild. huff_literal.h keeps
// the reference model; tests compare all three node by node.
#pragma once

#include "huff_tree.h"

namespace morn {

class OutputBuffer;

// Updates the model for the symbol whose leaf was just decoded. With a
// trace buffer, verbosity 1 shows the rebuild and 2 also every exchange.
void hufUpdate(HuffTree& tree, int leaf, int verbosity, OutputBuffer* trace);
// Rebuilds from halved weights; returns the new index of the leaf that
// was at `leaf` (or -1 when `leaf` is -1).
int hufRebuildTree(HuffTree& tree, int leaf = -1);
void hufMarkSubtree(HuffTree& tree, int node);

}  // namespace morn
