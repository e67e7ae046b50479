#include "lz_decoder.h"

#include <cstring>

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

// Walks the tree from the root to a leaf bit by bit, printing the bits
// when tracing; the leaf's order, or -1 when the stream runs out.
int readTracedSymbol(Decoder& decoder, OutputBuffer* trace) {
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
bool copyTracedMatch(Decoder& decoder, int length, OutputBuffer* trace) {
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

void traceLiteral(OutputBuffer& trace, uint8_t byte) {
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

// The plain decode, the one that runs when nothing is traced. Why it is
// fast:
// - the model is laid out by order (model/huff_model.h), so the update
//   mostly compares an entry's weight with the next entry's, and the first
//   eight levels of every code come from one table lookup;
// - code and distance bits come from a 64-bit cache, refilled a block at a
//   time, and a distance is one peek;
// - the bytes reach the sink in runs straight from the window. The window
//   holds the last 4096 bytes, so a run is handed over before a symbol
//   could overwrite any of it; only whole symbols are ever in it;
// - tracing lives in the other loop and costs nothing here.
int decodePlain(Decoder& decoder, int64_t left) {
    OrderedTree& tree = decoder.tree;
    LzWindow& window = decoder.window;
    BitReader& reader = decoder.reader;
    int undelivered = window.writePos;
    int result = 0;
    while (left > 0) {
        if (((window.writePos - undelivered) & kWindowMask) >= kWindowSize - kMaxMatchLength) {
            deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
            undelivered = window.writePos;
        }
        int order = readSymbol(tree, reader);
        if (order < 0) {
            result = -1;
            break;
        }
        const OrderedNode& symbol = tree.node[order];
        if (symbol.kind == Literal) {
            window.bytes[window.writePos] = symbol.value;
            window.writePos = (window.writePos + 1) & kWindowMask;
            left -= 1;
        } else {
            int distance = readPlainDistance(decoder);
            if (distance < 0) {
                result = -1;
                break;
            }
            int length = symbol.value;
            copyInWindow(window, (window.writePos - distance - 1) & kWindowMask, length);
            left -= length;
        }
        hufDecodeUpdate(tree, order);
    }
    deliver(decoder, undelivered, (window.writePos - undelivered) & kWindowMask);
    return result;
}

// Prints what the update does when the trace asks for it: the rebuild at
// verbosity 1, also every exchange at 2.
struct TracedUpdate {
    static constexpr bool kKeepsMarks = true;
    OutputBuffer* trace;
    int verbosity;
    void beforeRebuild() {
        if (trace && verbosity >= 1) trace->write("\nWEIGHT FULL\n");
    }
    void afterRebuild(const OrderedTree&) {}
    void beforeExchange(const OrderedTree& tree, int lower, int upper) {
        if (trace && verbosity >= 2) traceExchange(*trace, tree, lower, upper);
    }
    void afterExchange(const OrderedTree&, int, int) {}
};

// The traced decode: the symbol lines when verbosity asks for them, the
// tree dump after every symbol when `dump` is set, and the watcher's look
// after every symbol. Returns 0, or -1 when the stream ran out.
int decodeTraced(Decoder& decoder, int64_t left, int verbosity, OutputBuffer* dump) {
    OutputBuffer* trace = verbosity >= 1 ? decoder.settings.trace : nullptr;
    TracedUpdate traced{decoder.settings.trace, verbosity};
    const SymbolWatcher& watcher = decoder.settings.watcher;
    while (left > 0) {
        int order = readTracedSymbol(decoder, trace);
        if (order < 0) return -1;
        const OrderedNode symbol = decoder.tree.node[order];
        if (symbol.kind == Literal) {
            LzWindow& window = decoder.window;
            window.bytes[window.writePos] = symbol.value;
            deliver(decoder, window.writePos, 1);
            window.writePos = (window.writePos + 1) & kWindowMask;
            if (trace) traceLiteral(*trace, symbol.value);
            left -= 1;
        } else {
            if (!copyTracedMatch(decoder, symbol.value, trace)) return -1;
            left -= symbol.value;
        }
        hufUpdate(decoder.tree, order, traced);
        if (dump) hufDumpTree(*dump, decoder.tree);
        if (watcher.afterSymbol)
            watcher.afterSymbol(watcher.context, decoder.tree, symbol.kind, symbol.value);
    }
    return 0;
}

}  // namespace

void deliverBytes(const ByteSink& sink, const uint8_t* bytes, size_t count) {
    deliverSpan(sink, bytes, static_cast<int>(count));
}

int hufDecode(Decoder& decoder, int32_t decodedLength, int verbosity, int dumpEachSymbol) {
    const DecoderSettings& settings = decoder.settings;
    if (settings.decodeInstead)
        return settings.decodeInstead(decoder, decodedLength, verbosity, dumpEachSymbol);
    primeWindow(decoder.window, settings.window);
    decoder.rdispmax = 0;
    OutputBuffer* trace = settings.trace;
    bool traced = trace != nullptr && (verbosity >= 1 || dumpEachSymbol);
    if (!traced && !settings.watcher.afterSymbol) return decodePlain(decoder, decodedLength);

    OutputBuffer* dump = trace && dumpEachSymbol ? trace : nullptr;
    int result = decodeTraced(decoder, decodedLength, trace ? verbosity : 0, dump);
    if (trace && verbosity >= 1) trace->printf("\nrdispmax = %ld\n", decoder.rdispmax);
    return result;
}

}  // namespace morn
