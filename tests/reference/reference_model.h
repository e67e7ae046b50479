// The reference model: the adaptive Huffman model done the straightforward
// way on the node table (huff_tree.h), every search a scan of the whole
// table, the rebuild with quadratic scans. It is what the decoder's model
// (huff_model.h) is checked against, node for node after every symbol, and
// the benchmark's baseline. Only tests, fuzz targets and the benchmark link
// it (library morn_reference_model, under tests/); the programs that ship
// do not.
#pragma once

#include <cstdint>

#include "model/huff_model.h"
#include "model/huff_tree.h"

namespace morn {

struct Decoder;

namespace reference {

// Where the reference model's complaints go. Its exchange checks every
// parent link it rewrites and reports "Internal error in hufDecode()\n" for
// one that is not there, then goes on.
using ReportFunction = void (*)(const char* message);

// Updates the model for the symbol whose leaf was just decoded; a broken
// parent link goes to `report` (when given) and the update goes on.
void hufUpdate(HuffTree& tree, int leaf, ReportFunction report);
void hufRebuildTree(HuffTree& tree);
int hufHalveWeights(HuffTree& tree, int node);
int hufNumberDepths(HuffTree& tree, int node, int depth);
void hufMarkSubtree(HuffTree& tree, int node);

// The first node, in index order, that holds the symbol; -1 when none does.
int findLeaf(const HuffTree& tree, uint8_t kind, uint8_t value);

// The decoder's model seen as a node table, to compare with this one.
void nodeTableOf(HuffTree& view, const OrderedTree& tree);

// Decodes the item the decoder's reader was started on with this model and
// the plain loop of the format, bit by bit and byte by byte; it prints no
// trace, and its complaints go to standard error. The benchmark's baseline
// decodes with it in place of the decoder's own model and loop.
int hufDecode(Decoder& decoder, int32_t decodedLength);

}  // namespace reference
}  // namespace morn
