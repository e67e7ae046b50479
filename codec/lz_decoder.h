// The LZ77 decoding loop.
//
// A symbol is a literal byte or a match length 3..60, coded with the
// adaptive Huffman model. A match length is followed by a 5-bit distance
// class and 4 to 9 extra bits; together they give a distance d of 0..4095
// and the copy starts d + 1 bytes back. History is a 4096-byte ring that
// every item primes the same way: all of it set to the program's fill byte,
// its preset dictionary copied to the start, and decoding begins at the
// program's start position. Bytes are copied one at a time, so a match
// that overlaps what it writes repeats it.
//
// The four per-program settings (fill byte, dictionary, start position and
// the byte sink that receives every decoded byte) come from the program;
// the decoder itself is the same for pictures and articles. It decodes an
// item from its bit reader (started on a source: a file read by position,
// or memory) into the sink, and owns no file. The loop is decode_loop.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bit_reader.h"
#include "model/huff_model.h"

namespace morn {

class OutputBuffer;

constexpr int kWindowSize = 4096;

// Receives every decoded byte, in order. The decoder hands over each
// symbol's bytes at once: into `buffer` when the sink only stores them,
// else to `putBytes` when it has one, else to `putByte` byte by byte.
struct ByteSink {
    void (*putByte)(void* context, uint8_t byte);
    void* context;
    OutputBuffer* buffer = nullptr;
    void (*putBytes)(void* context, const uint8_t* bytes, size_t count) = nullptr;
};

struct WindowSettings {
    uint8_t fillByte;
    const uint8_t* dictionary;
    int dictionaryLength;
    int startPos;
};

struct LzWindow {
    uint8_t bytes[kWindowSize];
    int writePos;
};

struct DecoderSettings {
    WindowSettings window;
    ByteSink sink;
    OutputBuffer* trace;  // where the trace and the tree dumps go; may be null
};

// One instance per program, reused for every item.
struct Decoder {
    OrderedTree tree;
    LzWindow window;
    BitReader reader;
    DecoderSettings settings;
    long rdispmax;  // greatest match distance of the item, shown by the trace
};

void primeWindow(LzWindow& window, const WindowSettings& settings);

// Distance of a match from its class bits and extra bits combined; the
// trace letter of the distance range goes to `letter` when asked for.
int distanceFromDisp(int disp, char* letter = nullptr);
int extraBitsForClass(int distanceClass);

// Hands `count` bytes to the sink in whichever way it takes them.
void deliverBytes(const ByteSink& sink, const uint8_t* bytes, size_t count);

// The same per class: each class covers one run of distances, from `base`
// on, one for each value of its extra bits.
struct DistanceClass {
    int extraBits;
    int base;
};
extern const DistanceClass kDistanceClasses[32];

// What the trace shows of one decode (pixmorn's -v, -vv and -d): the
// symbol lines and the rebuilds from verbosity 1 on, every exchange of
// nodes at 2, and the whole tree after every symbol with dumpEachSymbol.
// It goes where the decoder's settings send the trace; with none set,
// nothing is shown.
struct DecodeTrace {
    int verbosity = 0;
    bool dumpEachSymbol = false;

    bool showsAnything() const { return verbosity >= 1 || dumpEachSymbol; }
};

// A decode that shows nothing, on the fast loop.
inline constexpr DecodeTrace kNoTrace{};

// Decodes the item the reader was started on, from the tree hufInitTree
// built. 0 once decodedLength bytes (or up to 59 more: a final match is
// copied whole) went to the sink; -1 when the bit stream ended first.
int hufDecode(Decoder& decoder, int32_t decodedLength);
// The same, traced as `trace` asks when the settings have a trace. The
// bytes, the result and the tree are those of the plain decode.
int hufDecode(Decoder& decoder, int32_t decodedLength, const DecodeTrace& trace);

}  // namespace morn
