// Helpers for the codec tests: items held in memory files, bit strings
// turned into items, and one call that decodes an item and captures both
// the decoded bytes and the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lz_decoder.h"
#include "model/huff_model.h"
#include "model/huff_tree.h"

namespace morn::test {

// 256 dictionary bytes 0x00..0xFF, the rest of the window 0x20, decoding
// from position 200: a copy from window position p yields the byte p.
struct CountingWindow {
    uint8_t dictionary[256];
    WindowSettings settings;
    CountingWindow() {
        for (int value = 0; value < 256; ++value) dictionary[value] = static_cast<uint8_t>(value);
        settings = WindowSettings{0x20, dictionary, 256, 200};
    }
};

// A readable descriptor positioned at the start of `bytes`.
int memoryFile(const std::vector<uint8_t>& bytes);
std::string readAll(int fileDescriptor);

// An item whose header claims `decodedLength` and whose stream is the given
// string of '0' and '1' characters (spaces ignored), zero-padded.
std::vector<uint8_t> itemFromBits(const std::string& bits, int32_t decodedLength);

struct DecodeResult {
    int32_t startResult = 0;
    int result = 0;
    std::vector<uint8_t> bytes;
    std::string trace;
};

// Which model and loop decode: the decoder's own, or the reference model's
// (the benchmark's baseline).
enum class Model { kDecoder, kReference };

DecodeResult decodeItem(const std::vector<uint8_t>& item, const WindowSettings& window,
                        const DecodeTrace& trace = kNoTrace, Model model = Model::kDecoder);

struct Symbol {
    uint8_t kind;
    uint8_t value;
};
// The symbols numbered 0..313: the bytes 0..255, then the lengths 3..60.
Symbol symbolNumbered(int number);

// The code string of a node: its path from the root.
std::string codeString(const HuffTree& tree, int node);
// The code string of a symbol's leaf.
std::string symbolCode(const HuffTree& tree, uint8_t kind, uint8_t value);

// Either model, fed symbols one at a time and seen as a node table.
class ModelUnderTest {
public:
    explicit ModelUnderTest(bool reference);
    void update(Symbol symbol);
    // The tree now, as a node table.
    const HuffTree& tree();

private:
    bool reference_;
    std::unique_ptr<OrderedTree> ordered_;
    std::unique_ptr<HuffTree> table_;
};

// The order of the leaf that holds the symbol, found by looking at them all.
int orderOfSymbol(const OrderedTree& tree, Symbol symbol);

// Checks every structural rule the model keeps after a whole update:
// orders are a permutation with orderIndex its inverse, links agree,
// weights add up, and listing by order gives non-decreasing weights with
// siblings side by side. Empty when all hold, else what failed.
std::string checkInvariants(const HuffTree& tree);

}  // namespace morn::test
