/*
 * Turns bytes, or a ready list of tokens, into an item: six header bytes, then a bit stream filled
 * from each byte's high bit down. greedyTokens finds the literals and matches, and encodeTokens
 * writes them one by one. The tree and the table of leaf positions carry state from token to
 * token: a code is read from the tree as it stands, and only then does the update change it.
 * Writing a code after its own update would give bits that a decoder at the same point could not
 * follow.
 */
#include "test_encoder.h"

#include <cstring>
#include <memory>

#include "model/huff_model.h"

namespace morn {

namespace {

// Appends to the caller's vector behind what it already holds. written_ counts only the bits put
// through this writer, so the header bytes are not part of it.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t bits, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            // A byte is added only when its first bit arrives, so a stream that ends on a byte
            // boundary has no spare byte, and the unused low bits of a last partial byte stay
            // zero.
            if (used_ == 0) out_.push_back(0);
            if ((bits >> bit) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) & 7;
            ++written_;
        }
    }
    size_t written() const { return written_; }

private:
    std::vector<uint8_t>& out_;
    int used_ = 0;
    size_t written_ = 0;
};

// Class bits and extra bits of a distance: the inverse of distanceFromDisp.
void putDistance(BitWriter& writer, int distance) {
    struct Range {
        int first;
        int firstClass;
        int extraBits;
    };
    // Runs from the farthest range down, so the first one that starts at or below the distance is
    // the right one. Distance 1000 falls in the range from 768: the offset is 232, the class 18 +
    // (232 >> 7) = 19, and the 7 extra bits hold 232 - 128 = 104.
    static constexpr Range ranges[] = {
        {3072, 30, 9}, {1536, 24, 8}, {768, 18, 7}, {256, 10, 6}, {64, 4, 5}, {0, 0, 4},
    };
    for (const Range& range : ranges) {
        if (distance < range.first) continue;
        int offset = distance - range.first;
        int distanceClass = range.firstClass + (offset >> range.extraBits);
        writer.put(static_cast<uint32_t>(distanceClass), 5);
        writer.put(static_cast<uint32_t>(offset & ((1 << range.extraBits) - 1)), range.extraBits);
        return;
    }
}

void putCode(BitWriter& writer, const OrderedTree& tree, int leaf) {
    uint32_t code = 0;
    int length = 0;
    // The climb meets the last bit of the code first, so each step sets a bit one place higher,
    // and put() then sends the bit nearest the root first. A leaf that is child 1 of a node that
    // is child 0 of the root gives code 1 with length 2, written as 0, 1.
    for (int order = leaf; order != kRootOrder; order = tree.parent[order]) {
        if (tree.node[tree.parent[order]].child[1] == order) code |= 1u << length;
        ++length;
    }
    writer.put(code, length);
}

}  // namespace

EncodedItem encodeTokens(const std::vector<Token>& tokens, int32_t decodedLength) {
    EncodedItem item;
    uint32_t length = static_cast<uint32_t>(decodedLength);
    // The length is stored low byte first after two zero bytes: 300 gives 0, 0, 44, 1, 0, 0.
    item.bytes = {0,
                  0,
                  static_cast<uint8_t>(length),
                  static_cast<uint8_t>(length >> 8),
                  static_cast<uint8_t>(length >> 16),
                  static_cast<uint8_t>(length >> 24)};
    BitWriter writer(item.bytes);
    auto tree = std::make_unique<OrderedTree>();
    hufInitTree(*tree);
    LeafOrders leaves;
    // The leaf table has no initial values, so it is filled from the fresh tree before the first
    // lookup.
    leaves.afterRebuild(*tree);
    for (const Token& token : tokens) {
        item.tokenStartBits.push_back(writer.written());
        // Looked up anew for each token, since the update for the token before may have moved this
        // leaf.
        int leaf = token.isMatch ? leaves.length[token.length] : leaves.literal[token.literal];
        putCode(writer, *tree, leaf);
        if (token.isMatch) putDistance(writer, token.distance);
        hufUpdate(*tree, leaf, leaves);
    }
    return item;
}

std::vector<Token> greedyTokens(const uint8_t* data, size_t size, const WindowSettings& settings) {
    // History and input as one run of bytes: the primed window, rotated so
    // that its last byte is the one just before the start position, then
    // the data. A match at data position p with back distance j is then
    // simply history[p - j ...], overlapping copies included.
    LzWindow window;
    primeWindow(window, settings);
    std::vector<uint8_t> history(kWindowSize + size);
    for (int index = 0; index < kWindowSize; ++index) {
        history[static_cast<size_t>(index)] = window.bytes[(settings.startPos + index) & (kWindowSize - 1)];
    }
    if (size > 0) std::memcpy(history.data() + kWindowSize, data, size);

    constexpr int kHashBits = 14;
    constexpr int kChainLimit = 48;
    // head holds the newest position for each hash and previous links it to the one before; -1
    // ends a chain. previous has one slot for each position modulo the window size, so a slot is
    // reused once its position is a whole window old.
    std::vector<int64_t> head(1 << kHashBits, -1);
    std::vector<int64_t> previous(kWindowSize, -1);
    auto hashAt = [&](size_t pos) {
        uint32_t key = history[pos] | history[pos + 1] << 8 | history[pos + 2] << 16;
        // The product wraps at 32 bits and its top 14 bits pick the slot. Different triples can
        // share a slot, which is why candidates are compared byte by byte.
        return (key * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t pos) {
        // The hash reads three bytes, so the last two positions of the history are never entered.
        if (pos + 2 >= history.size()) return;
        uint32_t hash = hashAt(pos);
        previous[pos & (kWindowSize - 1)] = head[hash];
        head[hash] = static_cast<int64_t>(pos);
    };
    for (size_t pos = 0; pos < kWindowSize; ++pos) insert(pos);

    std::vector<Token> tokens;
    size_t pos = kWindowSize;
    while (pos < history.size()) {
        size_t limit = history.size() - pos < kMaxMatchLength ? history.size() - pos : kMaxMatchLength;
        size_t bestLength = 0;
        int64_t bestSource = -1;
        if (limit >= kMinMatchLength) {
            int64_t candidate = head[hashAt(pos)];
            // The token's distance is pos - source - 1, so a source exactly one window back gives
            // kWindowSize - 1, the largest distance allowed.
            int64_t oldest = static_cast<int64_t>(pos) - kWindowSize;
            for (int step = 0; candidate >= oldest && candidate >= 0 && step < kChainLimit; ++step) {
                size_t length = 0;
                while (length < limit &&
                       history[static_cast<size_t>(candidate) + length] == history[pos + length])
                    ++length;
                // The chain runs from newest to oldest, so asking for strictly longer keeps the
                // nearest source among equal lengths.
                if (length > bestLength) {
                    bestLength = length;
                    bestSource = candidate;
                    if (length == limit) break;
                }
                candidate = previous[static_cast<size_t>(candidate) & (kWindowSize - 1)];
            }
        }
        size_t advance = 1;
        if (bestLength >= kMinMatchLength) {
            tokens.push_back(matchToken(static_cast<int>(bestLength),
                                        static_cast<int>(static_cast<int64_t>(pos) - bestSource - 1)));
            advance = bestLength;
        } else {
            tokens.push_back(literalToken(history[pos]));
        }
        // Positions inside a match are entered too, so that later matches can start there.
        for (size_t step = 0; step < advance; ++step) insert(pos++);
    }
    return tokens;
}

EncodedItem encodeData(const uint8_t* data, size_t size, const WindowSettings& window) {
    return encodeTokens(greedyTokens(data, size, window), static_cast<int32_t>(size));
}

}  // namespace morn
