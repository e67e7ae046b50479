// The decoder's trace: code bits, decoded symbols, node exchanges and
// whole-tree dumps, all written to the program's standard output buffer.
//
// A node line reads "<code string>: weight=<w>, order=<o>, <kind part>",
// followed by " *" when the node was moved since the tree was last built.
// The code string is the path from the root, "0" for each child0 edge and
// "1" for each child1 edge.
#pragma once

#include <string>

#include "huff_tree.h"

namespace morn {

class OutputBuffer;

// The `width` lowest bits of `number`, most significant first.
std::string bitString(long number, int width);
std::string codeString(const HuffTree& tree, int node);
void hufDumpNode(OutputBuffer& out, const HuffTree& tree, int node);
// All node lines in order 1..nodeCount: the deepest nodes first, the root last.
void hufDumpTree(OutputBuffer& out, const HuffTree& tree);
// The two lines printed before the updated node changes places with its partner.
void traceExchange(OutputBuffer& out, const HuffTree& tree, int updated, int partner);

}  // namespace morn
