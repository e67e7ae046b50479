#include "lz_decoder.h"

#include <cstring>

#include "huff_literal.h"
#include "huff_update.h"
#include "output_buffer.h"
#include "trace.h"

namespace morn {

void primeWindow(LzWindow& window, const WindowSettings& settings) {
    std::memset(window.bytes, settings.fillByte, sizeof window.bytes);
    std::memcpy(window.bytes, settings.dictionary, static_cast<size_t>(settings.dictionaryLength));
    window.writePos = settings.startPos;
}

const DistanceClass kDistanceClasses[32] = {
    {4, 0},    {4, 16},   {4, 32},   {4, 48},   {5, 64},   {5, 96},   {5, 128},  {5, 160},
    {5, 192},  {5, 224},  {6, 256},  {6, 320},  {6, 384},  {6, 448},  {6, 512},  {6, 576},
    {6, 640},  {6, 704},  {7, 768},  {7, 896},  {7, 1024}, {7, 1152}, {7, 1280}, {7, 1408},
    {8, 1536}, {8, 1792}, {8, 2048}, {8, 2304}, {8, 2560}, {8, 2816}, {9, 3072}, {9, 3584},
};

int extraBitsForClass(int distanceClass) { return kDistanceClasses[distanceClass].extraBits; }

int distanceFromDisp(int disp, char* letter) {
    struct Rule {
        int bits;
        int bias;
        char letter;
    };
    static constexpr Rule rules[] = {
        {0x2000, 0x3000, 'a'}, {0x1000, 0x1200, 'b'}, {0x800, 0x600, 'c'},
        {0x600, 0x180, 'd'},   {0x180, 0x40, 'e'},
    };
    for (const Rule& rule : rules) {
        if (disp & rule.bits) {
            if (letter) *letter = rule.letter;
            return disp - rule.bias;
        }
    }
    if (letter) *letter = 'f';
    return disp;
}

namespace {

constexpr int kWindowMask = kWindowSize - 1;

inline __attribute__((always_inline)) void deliverSpan(const ByteSink& sink, const uint8_t* bytes,
                                                       int count) {
    if (sink.buffer) {
        sink.buffer->write(bytes, static_cast<size_t>(count));
    } else if (sink.putBytes) {
        sink.putBytes(sink.context, bytes, static_cast<size_t>(count));
    } else {
        for (int index = 0; index < count; ++index) sink.putByte(sink.context, bytes[index]);
    }
}

// Hands the sink the `count` bytes just stored from window position
// `start` on: one span, or two where they wrap past the window's end.
inline __attribute__((always_inline)) void deliver(Decoder& decoder, int start, int count) {
    if (count == 0) return;
    const ByteSink& sink = decoder.settings.sink;
    int first = count < kWindowSize - start ? count : kWindowSize - start;
    deliverSpan(sink, decoder.window.bytes + start, first);
    if (count > first) deliverSpan(sink, decoder.window.bytes, count - first);
}

void traceMatchByte(OutputBuffer& trace, uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7F) {
        trace.put(byte);
    } else {
        trace.printf("\\x%02x", byte);
    }
}

// The model update the decoder runs: the fast one, or the table-scanning
// reference when built for the benchmark's baseline.
inline void updateModel(Decoder& decoder, int leaf, int verbosity) {
#ifdef MORN_REFERENCE_MODEL
    literal::hufUpdate(decoder.tree, leaf, verbosity, decoder.settings.trace);
#else
    hufUpdate(decoder.tree, leaf, verbosity, decoder.settings.trace);
#endif
}

// Walks the tree from the root to a leaf; -1 when the stream runs out.
template <bool kTraced>
inline int readSymbol(Decoder& decoder, OutputBuffer* trace) {
    const HuffNode* nodes = decoder.tree.nodes;
    int node = kRootNode;
    while (nodes[node].kind == Intermediate) {
        int bit = getBit(decoder.reader);
        if (bit < 0) return -1;
        if (kTraced && trace) trace->put(bit ? '1' : '0');
        node = bit ? nodes[node].child1 : nodes[node].child0;
    }
    if (kTraced && trace) trace->write(": ");
    return node;
}

// Reads a match's distance class and extra bits; -1 when the stream ran
// out first. The traced decode reads them itself to show them.
inline int readDistance(Decoder& decoder) {
    int distanceClass = getBits(decoder.reader, 5);
    if (distanceClass < 0) return -1;
    int extraBits = extraBitsForClass(distanceClass);
    int extra = getBits(decoder.reader, extraBits);
    if (extra < 0) return -1;
    int distance = distanceFromDisp((distanceClass << extraBits) + extra);
    if (distance > decoder.rdispmax) decoder.rdispmax = distance;
    return distance;
}

// Reads the distance of a match of `length` and copies it; false when the
// stream ran out before the distance was complete.
template <bool kTraced>
bool copyMatch(Decoder& decoder, int length, OutputBuffer* trace) {
    int distanceClass = getBits(decoder.reader, 5);
    if (distanceClass < 0) return false;
    if (kTraced && trace) trace->printf("len=%d, ", length);
    int extraBits = extraBitsForClass(distanceClass);
    int extra = getBits(decoder.reader, extraBits);
    if (extra < 0) return false;
    int disp = (distanceClass << extraBits) + extra;
    char letter = 0;
    int distance = distanceFromDisp(disp, &letter);
    if (distance > decoder.rdispmax) decoder.rdispmax = distance;
    if (kTraced && trace) {
        trace->printf("disp=%ld(%s[%c])->%ld '", static_cast<long>(disp),
                      bitString(disp, extraBits + 5).c_str(), letter, static_cast<long>(distance));
    }
    // One byte at a time: a copy that overlaps what it writes repeats it.
    LzWindow& window = decoder.window;
    const int start = window.writePos;
    int source = (start - distance - 1) & kWindowMask;
    for (int copied = 0; copied < length; ++copied) {
        uint8_t byte = window.bytes[source];
        source = (source + 1) & kWindowMask;
        window.bytes[window.writePos] = byte;
        window.writePos = (window.writePos + 1) & kWindowMask;
        if (kTraced && trace) traceMatchByte(*trace, byte);
    }
    deliver(decoder, start, length);
    if (kTraced && trace) trace->write("'\n");
    return true;
}

void traceLiteral(OutputBuffer& trace, uint8_t byte) {
    trace.printf("char=0x%02x", byte);
    if (byte >= 0x20 && byte <= 0x7F) trace.printf(" '%c'", byte);
    trace.put('\n');
}

#ifndef MORN_REFERENCE_MODEL
// Walks the tree from the root to a leaf, taking the code bits from the
// reader's cache; -1 when the stream runs out.
inline int readRankedSymbol(const RankedTree& ranked, BitReader& reader) {
    uint64_t cache = reader.bitCache;
    int cached = reader.cachedBits;
    int rank = kRootRank;
    if (cached >= kPrefixBits) {
        PrefixStep step = ranked.prefix[cache >> (64 - kPrefixBits)];
        rank = step.rank;
        cache <<= step.bits;
        cached -= step.bits;
        if (ranked.content[rank].symbol != kNoSymbol) {
            reader.bitCache = cache;
            reader.cachedBits = cached;
            return rank;
        }
    }
    do {
        if (cached == 0) {
            reader.bitCache = 0;
            reader.cachedBits = 0;
            if (!fillBitCache(reader)) return -1;
            cache = reader.bitCache;
            cached = reader.cachedBits;
        }
        rank = ranked.content[rank].child[cache >> 63];
        cache <<= 1;
        --cached;
    } while (ranked.content[rank].symbol == kNoSymbol);
    reader.bitCache = cache;
    reader.cachedBits = cached;
    return rank;
}

// A match's distance: class and extra bits straight from the cache when it
// holds them all, else bit by bit across the block's end.
inline int readRankedDistance(Decoder& decoder) {
    constexpr int kMostDistanceBits = 5 + 9;
    BitReader& reader = decoder.reader;
    if (reader.cachedBits < kMostDistanceBits) fillBitCache(reader);
    if (reader.cachedBits < kMostDistanceBits) return readDistance(decoder);
    const DistanceClass& distanceClass = kDistanceClasses[reader.bitCache >> 59];
    int extra = static_cast<int>((reader.bitCache << 5) >> (64 - distanceClass.extraBits));
    reader.bitCache <<= 5 + distanceClass.extraBits;
    reader.cachedBits -= 5 + distanceClass.extraBits;
    int distance = distanceClass.base + extra;
    if (distance > decoder.rdispmax) decoder.rdispmax = distance;
    return distance;
}

struct Block16 {
    uint64_t low, high;
};

// Moves 3..60 bytes with fixed-size pieces, all loaded before any is
// stored, so that it is right whichever way the two ranges overlap.
inline void moveMatch(uint8_t* target, const uint8_t* source, int length) {
    auto piece = [](const uint8_t* from, auto& into) { std::memcpy(&into, from, sizeof into); };
    auto store = [](uint8_t* to, const auto& from) { std::memcpy(to, &from, sizeof from); };
    if (length < 4) {
        uint8_t first = source[0], second = source[1], third = source[2];
        target[0] = first, target[1] = second, target[2] = third;
    } else if (length <= 8) {
        uint32_t head, tail;
        piece(source, head), piece(source + length - 4, tail);
        store(target, head), store(target + length - 4, tail);
    } else if (length <= 16) {
        uint64_t head, tail;
        piece(source, head), piece(source + length - 8, tail);
        store(target, head), store(target + length - 8, tail);
    } else if (length <= 32) {
        Block16 head, tail;
        piece(source, head), piece(source + length - 16, tail);
        store(target, head), store(target + length - 16, tail);
    } else {
        Block16 first, second, third, last;
        piece(source, first), piece(source + 16, second);
        piece(source + length - 32, third), piece(source + length - 16, last);
        store(target, first), store(target + 16, second);
        store(target + length - 32, third), store(target + length - 16, last);
    }
}

// Copies a match inside the window. Bytes go one at a time where the copy
// reads what it writes (repeating it) or wraps; otherwise in one move.
inline void copyInWindow(LzWindow& window, int source, int length) {
    uint8_t* bytes = window.bytes;
    int target = window.writePos;
    bool wraps = source + length > kWindowSize || target + length > kWindowSize;
    bool repeats = source < target && target - source < length;
    if (!wraps && !repeats) {
        moveMatch(bytes + target, bytes + source, length);
    } else {
        for (int copied = 0; copied < length; ++copied) {
            bytes[target] = bytes[source];
            source = (source + 1) & kWindowMask;
            target = (target + 1) & kWindowMask;
        }
    }
    window.writePos = (window.writePos + length) & kWindowMask;
}

// The plain decode, the one that runs when nothing is traced. Why it is
// fast:
// - the model is laid out by order (huff_ranked.h), so the update mostly
//   compares a slot's weight with the next slot's, and the first eight
//   levels of every code come from one table lookup;
// - code and distance bits come from a 64-bit cache, refilled a block at a
//   time, and a distance is one peek;
// - the bytes reach the sink in runs straight from the window. The window
//   holds the last 4096 bytes, so a run is handed over before a symbol
//   could overwrite any of it; only whole symbols are ever in it;
// - tracing lives in the other loop and costs nothing here.
int decodePlain(Decoder& decoder, int64_t left) {
    RankedTree& ranked = decoder.ranked;
    rankedFromTree(ranked, decoder.tree);
    LzWindow& window = decoder.window;
    BitReader& reader = decoder.reader;
    int undelivered = window.writePos;
    int result = 0;
    while (left > 0) {
        if (((window.writePos - undelivered) & kWindowMask) >= kWindowSize - kMaxMatchLength) {
            deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
            undelivered = window.writePos;
        }
        int rank = readRankedSymbol(ranked, reader);
        if (rank < 0) {
            result = -1;
            break;
        }
        int symbol = ranked.content[rank].symbol;
        if (isLiteralSymbol(symbol)) {
            window.bytes[window.writePos] = static_cast<uint8_t>(symbol);
            window.writePos = (window.writePos + 1) & kWindowMask;
            left -= 1;
        } else {
            int distance = readRankedDistance(decoder);
            if (distance < 0) {
                result = -1;
                break;
            }
            int length = matchLengthOfSymbol(symbol);
            copyInWindow(window, (window.writePos - distance - 1) & kWindowMask, length);
            left -= length;
        }
        rankedUpdate(ranked, rank, decoder.tree);
    }
    deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
    rankedToTree(decoder.tree, ranked);
    return result;
}
#endif

// The symbol loop. The plain decode is the instance without a trace: no
// printing test is left in it. The traced instance prints the symbol lines
// when verbosity asks for them and dumps the tree when `dump` is set. Returns 0, or -1 when the stream ran
// out.
template <bool kTraced>
int decodeSymbols(Decoder& decoder, int64_t left, int verbosity, OutputBuffer* dump) {
    OutputBuffer* trace = kTraced && verbosity >= 1 ? decoder.settings.trace : nullptr;
    while (left > 0) {
        int leaf = readSymbol<kTraced>(decoder, trace);
        if (leaf < 0) return -1;
        const HuffNode& symbol = decoder.tree.nodes[leaf];
        if (symbol.kind == Literal) {
            LzWindow& window = decoder.window;
            window.bytes[window.writePos] = symbol.value;
            deliver(decoder, window.writePos, 1);
            window.writePos = (window.writePos + 1) & kWindowMask;
            if (kTraced && trace) traceLiteral(*trace, symbol.value);
            left -= 1;
        } else {
            if (!copyMatch<kTraced>(decoder, symbol.value, trace)) return -1;
            left -= symbol.value;
        }
        updateModel(decoder, leaf, verbosity);
        if (kTraced && dump) hufDumpTree(*dump, decoder.tree);
    }
    return 0;
}

}  // namespace

int hufDecode(Decoder& decoder, int32_t decodedLength, int verbosity, int dumpEachSymbol) {
    primeWindow(decoder.window, decoder.settings.window);
    decoder.rdispmax = 0;
    OutputBuffer* trace = decoder.settings.trace;
    bool traced = trace != nullptr && (verbosity >= 1 || dumpEachSymbol);
#ifdef MORN_REFERENCE_MODEL
    if (!traced) return decodeSymbols<false>(decoder, decodedLength, 0, nullptr);
#else
    if (!traced) return decodePlain(decoder, decodedLength);
#endif

    OutputBuffer* dump = dumpEachSymbol ? trace : nullptr;
    int result = decodeSymbols<true>(decoder, decodedLength, verbosity, dump);
    if (verbosity >= 1) trace->printf("\nrdispmax = %ld\n", decoder.rdispmax);
    return result;
}

}  // namespace morn
