// The LZ77 decoding loop, one for every decode: the plain one that the
// programs run, the traced one that prints what it decodes, and the
// watched ones that tests and fuzz targets build. What differs is chosen at
// compile time by the loop's Watch (as libdeflate chooses its variants by
// template), so the plain decode carries no test of a trace or a hook.
//
// A Watch says:
// - kBitByBit: the symbol's code is walked one bit at a time and every
//   byte reaches the sink as it is made, as the trace shows them; otherwise
//   the walk starts with the model's shortcut, code and distance bits come
//   from the reader's cache, and bytes reach the sink in runs from the
//   window;
// - `trace`: where the symbol lines go, or null;
// - kKeepsMarks and the update's calls (huff_model.h): what the update
//   shows;
// - afterSymbol: what happens once a symbol is decoded and the model
//   updated (a tree dump, a comparison with the reference model).
//
// Only lz_decoder.cpp and test code include this header.
#pragma once

#include <cstring>

#include "lz_decoder.h"
#include "output_buffer.h"
#include "trace.h"

namespace morn::decode_loop {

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

inline void traceMatchByte(OutputBuffer& trace, uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7F) {
        trace.put(byte);
    } else {
        trace.printf("\\x%02x", byte);
    }
}

// Walks the tree from the root to a leaf bit by bit, printing the bits
// when tracing; the leaf's order, or -1 when the stream runs out.
inline int readTracedSymbol(Decoder& decoder, OutputBuffer* trace) {
    const OrderedTree& tree = decoder.tree;
    int order = kRootOrder;
    while (!isLeafAt(tree, order)) {
        int bit = getBit(decoder.reader);
        if (bit < 0) return -1;
        if (trace) trace->put(bit ? '1' : '0');
        order = tree.node[order].child[bit];
    }
    if (trace) trace->write(": ");
    return order;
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

// Reads the distance of a match of `length` and copies it, printing both
// when tracing; false when the stream ran out before the distance was
// complete.
inline bool copyTracedMatch(Decoder& decoder, int length, OutputBuffer* trace) {
    int distanceClass = getBits(decoder.reader, 5);
    if (distanceClass < 0) return false;
    if (trace) trace->printf("len=%d, ", length);
    int extraBits = extraBitsForClass(distanceClass);
    int extra = getBits(decoder.reader, extraBits);
    if (extra < 0) return false;
    int disp = (distanceClass << extraBits) + extra;
    char letter = 0;
    int distance = distanceFromDisp(disp, &letter);
    if (distance > decoder.rdispmax) decoder.rdispmax = distance;
    if (trace) {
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
        if (trace) traceMatchByte(*trace, byte);
    }
    deliver(decoder, start, length);
    if (trace) trace->write("'\n");
    return true;
}

inline void traceLiteral(OutputBuffer& trace, uint8_t byte) {
    trace.printf("char=0x%02x", byte);
    if (byte >= 0x20 && byte <= 0x7F) trace.printf(" '%c'", byte);
    trace.put('\n');
}

// Walks the tree from the root to a leaf, taking the code bits from the
// reader's cache; -1 when the stream runs out.
inline int readSymbol(const OrderedTree& tree, BitReader& reader) {
    uint64_t cache = reader.bitCache;
    int cached = reader.cachedBits;
    int order = kRootOrder;
    const int prefixBits = tree.prefixBits;
    if (cached >= prefixBits) {
        PrefixStep step = tree.prefix[cache >> (64 - prefixBits)];
        order = step.order;
        cache <<= step.bits;
        cached -= step.bits;
        if (isLeafAt(tree, order)) {
            reader.bitCache = cache;
            reader.cachedBits = cached;
            return order;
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
        order = tree.node[order].child[cache >> 63];
        cache <<= 1;
        --cached;
    } while (!isLeafAt(tree, order));
    reader.bitCache = cache;
    reader.cachedBits = cached;
    return order;
}

// A match's distance: class and extra bits straight from the cache when it
// holds them all, else bit by bit across the block's end.
inline int readPlainDistance(Decoder& decoder) {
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

// The loop itself: `left` more bytes of the item (a final match may run
// past them). 0 once they are out; -1 when the stream ended first. Why the
// plain decode is fast:
// - the model is laid out by order (model/huff_model.h), so the update
//   mostly compares an entry's weight with the next entry's, and the first
//   levels of every code come from one table lookup;
// - code and distance bits come from a 64-bit cache, refilled a block at a
//   time, and a distance is one peek;
// - the bytes reach the sink in runs straight from the window;
// - whatever the trace needs is compiled out of it.
template <typename Watch>
inline int decodeSymbols(Decoder& decoder, int64_t left, Watch& watch) {
    OrderedTree& tree = decoder.tree;
    LzWindow& window = decoder.window;
    BitReader& reader = decoder.reader;
    // The plain decode hands bytes over in runs: the window holds the last
    // 4096 bytes, so a run is handed over before a symbol could overwrite
    // any of it, and only whole symbols are ever in it.
    int undelivered = window.writePos;
    int result = 0;
    while (left > 0) {
        if constexpr (!Watch::kBitByBit) {
            if (((window.writePos - undelivered) & kWindowMask) >= kWindowSize - kMaxMatchLength) {
                deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
                undelivered = window.writePos;
            }
        }
        int order;
        if constexpr (Watch::kBitByBit) {
            order = readTracedSymbol(decoder, watch.trace);
        } else {
            order = readSymbol(tree, reader);
        }
        if (order < 0) {
            result = -1;
            break;
        }
        const OrderedNode symbol = tree.node[order];
        if (symbol.kind == Literal) {
            window.bytes[window.writePos] = symbol.value;
            if constexpr (Watch::kBitByBit) deliver(decoder, window.writePos, 1);
            window.writePos = (window.writePos + 1) & kWindowMask;
            if (Watch::kBitByBit && watch.trace) traceLiteral(*watch.trace, symbol.value);
            left -= 1;
        } else if constexpr (Watch::kBitByBit) {
            if (!copyTracedMatch(decoder, symbol.value, watch.trace)) {
                result = -1;
                break;
            }
            left -= symbol.value;
        } else {
            int distance = readPlainDistance(decoder);
            if (distance < 0) {
                result = -1;
                break;
            }
            copyInWindow(window, (window.writePos - distance - 1) & kWindowMask, symbol.value);
            left -= symbol.value;
        }
        hufUpdate(tree, order, watch);
        watch.afterSymbol(tree, symbol.kind, symbol.value);
    }
    if constexpr (!Watch::kBitByBit)
        deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
    return result;
}

// The plain decode: nothing is shown, so the update leaves the marks be
// (only the tree dump shows them; they stay as the item's start left them).
struct PlainDecode : PlainDecodeUpdate {
    static constexpr bool kBitByBit = false;
    static constexpr OutputBuffer* trace = nullptr;
    void afterSymbol(const OrderedTree&, uint8_t, uint8_t) {}
};

// The traced decode: the symbol lines at verbosity 1 and up, the rebuild
// at 1, every exchange at 2, and the whole tree after every symbol when
// `dump` is set.
struct TracedDecode {
    static constexpr bool kBitByBit = true;
    static constexpr bool kKeepsMarks = true;
    OutputBuffer* trace;  // the symbol lines, or null
    OutputBuffer* out;    // the rebuild and exchange lines, or null
    int verbosity;
    OutputBuffer* dump;  // the tree after every symbol, or null

    void beforeRebuild() {
        if (out && verbosity >= 1) out->write("\nWEIGHT FULL\n");
    }
    void afterRebuild(const OrderedTree&) {}
    void beforeExchange(const OrderedTree& tree, int lower, int upper) {
        if (out && verbosity >= 2) traceExchange(*out, tree, lower, upper);
    }
    void afterExchange(const OrderedTree&, int, int) {}
    void afterSymbol(const OrderedTree& tree, uint8_t, uint8_t) {
        if (dump) hufDumpTree(*dump, tree);
    }

    // What `shown` asks for, into the trace of `decoder`'s settings.
    static TracedDecode of(const Decoder& decoder, const DecodeTrace& shown) {
        OutputBuffer* trace = decoder.settings.trace;
        return TracedDecode{shown.verbosity >= 1 ? trace : nullptr, trace, trace ? shown.verbosity : 0,
                            trace && shown.dumpEachSymbol ? trace : nullptr};
    }
};

// A whole item with `watch`: the window primed, the symbols, and the
// trace's closing line. The tree must be the starting tree (hufInitTree).
template <typename Watch>
inline int decodeItemWith(Decoder& decoder, int32_t decodedLength, Watch& watch) {
    primeWindow(decoder.window, decoder.settings.window);
    decoder.rdispmax = 0;
    int result = decodeSymbols(decoder, decodedLength, watch);
    if constexpr (Watch::kBitByBit) {
        if (watch.trace) watch.trace->printf("\nrdispmax = %ld\n", decoder.rdispmax);
    }
    return result;
}

}  // namespace morn::decode_loop
