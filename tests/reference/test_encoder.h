// An encoder for tests, fixtures and benchmarks; it is not installed.
//
// It writes items that the decoder reads: the same adaptive model, kept in
// step by running the decoder's own update after every symbol, with a
// symbol's current code found by climbing from its leaf to the root. It can
// encode an explicit list of literals and matches (any length 3..60, any
// distance 0..4095, whatever the window holds), so that a test can build
// exactly the stream an edge case needs, or find greedy matches itself over
// the primed window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lz_decoder.h"

namespace morn {

struct Token {
    bool isMatch;
    uint8_t literal;
    int length;    // 3..60 for a match
    int distance;  // 0..4095: the copy starts distance + 1 bytes back
};

inline Token literalToken(uint8_t byte) { return Token{false, byte, 0, 0}; }
inline Token matchToken(int length, int distance) { return Token{true, 0, length, distance}; }

// Where each symbol's leaf is, kept current as the update moves leaves
// (only an exchange or a rebuild moves one): the watcher of the encoder's
// update, and of the benchmark's replay of a decode.
struct LeafOrders {
    static constexpr bool kKeepsMarks = true;
    int literal[256];
    int length[kMaxMatchLength + 1];
    int of(uint8_t kind, uint8_t value) const { return kind == Literal ? literal[value] : length[value]; }
    void note(const OrderedTree& tree, int order) {
        const OrderedNode& node = tree.node[order];
        if (node.kind == Literal) literal[node.value] = order;
        if (node.kind == Length) length[node.value] = order;
    }
    void beforeRebuild() {}
    void afterRebuild(const OrderedTree& tree) {
        for (int order = 1; order <= kTreeNodes; ++order) note(tree, order);
    }
    void beforeExchange(const OrderedTree&, int, int) {}
    void afterExchange(const OrderedTree& tree, int lower, int upper) {
        note(tree, lower);
        note(tree, upper);
    }
};

struct EncodedItem {
    std::vector<uint8_t> bytes;          // the whole stored item, header included
    std::vector<size_t> tokenStartBits;  // bit offset in the stream where each token starts
};

// Encodes the tokens as one item whose header claims `decodedLength`.
EncodedItem encodeTokens(const std::vector<Token>& tokens, int32_t decodedLength);

// Greedy LZ77 parse of `data` against the window as `window` primes it.
std::vector<Token> greedyTokens(const uint8_t* data, size_t size, const WindowSettings& window);

// The item that decodes to exactly `data`.
EncodedItem encodeData(const uint8_t* data, size_t size, const WindowSettings& window);

}  // namespace morn
