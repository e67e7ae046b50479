// The decoder's trace: code bits, decoded symbols, node exchanges and
// whole-tree dumps, all written to the program's standard output buffer.
//
// A node line reads "<code string>: weight=<w>, order=<o>, <kind part>",
// followed by " *" when the node was moved since the tree was last built.
// The code string is the path from the root, "0" for each child0 edge and
// "1" for each child1 edge.
#pragma once

#include <string>

#include "model/huff_model.h"

namespace morn {

class OutputBuffer;

// The `width` lowest bits of `number`, most significant first.
std::string bitString(long number, int width);
// The code string of the node at `order`.
std::string codeString(const OrderedTree& tree, int order);
void hufDumpNode(OutputBuffer& out, const OrderedTree& tree, int order);
// All node lines in order 1..627: the deepest nodes first, the root last.
void hufDumpTree(OutputBuffer& out, const OrderedTree& tree);
// The two lines printed before the updated node changes places with its partner.
void traceExchange(OutputBuffer& out, const OrderedTree& tree, int updated, int partner);

}  // namespace morn
