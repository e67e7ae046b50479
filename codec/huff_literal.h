// Adapting the Huffman model after every decoded symbol.
//
// The symbol's leaf and each node above it gain one unit of weight. Before
// a node gains, it changes places (with its subtree) with the node of the
// same weight that has the highest order, so that listing by order keeps
// listing by weight. When the root reaches kFullWeight the tree is rebuilt
// from halved leaf weights. Every later code depends on these steps, their
// scans and tie-breaks: the stored data decodes only if they are followed
// to the letter.
//
// This is the straightforward model: partner searches scan the whole node
// table and the rebuild makes quadratic scans. The decoder runs the fast
// model of huff_update.h; this one stays as the reference that the fast
// model is checked against, node for node, and as the benchmark baseline.
#pragma once

#include "huff_tree.h"

namespace morn {

class OutputBuffer;

namespace literal {

// Updates the model for the symbol whose leaf was just decoded. With a
// trace buffer, verbosity 1 shows the rebuild and 2 also every exchange.
void hufUpdate(HuffTree& tree, int leaf, int verbosity, OutputBuffer* trace);
void hufRebuildTree(HuffTree& tree);
int hufHalveWeights(HuffTree& tree, int node);
int hufNumberDepths(HuffTree& tree, int node, int depth);
void hufMarkSubtree(HuffTree& tree, int node);

}  // namespace literal
}  // namespace morn
