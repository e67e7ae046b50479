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
// table and the rebuild makes quadratic scans.
#pragma once

#include "huff_tree.h"

namespace morn {

class OutputBuffer;

// Updates the model for the symbol whose leaf was just decoded. With a
// trace buffer, verbosity 1 shows the rebuild and 2 also every exchange.
void hufUpdate(HuffTree& tree, int leaf, int verbosity, OutputBuffer* trace);
void hufRebuildTree(HuffTree& tree);
int hufHalveWeights(HuffTree& tree, int node);
int hufNumberDepths(HuffTree& tree, int node, int depth);
void hufMarkSubtree(HuffTree& tree, int node);

// Prints the message that a broken parent link earns; decoding goes on.
void reportInternalError();

}  // namespace morn
