/*
 * Holds the window setup, the distance tables and the entry points of the decoder. Both forms of
 * hufDecode run the same decodeItemWith loop and differ only in the observer passed to it, plain
 * or traced.
 */
#include "lz_decoder.h"

#include <cstring>

#include "decode_loop.h"

namespace morn {

void primeWindow(LzWindow& window, const WindowSettings& settings) {
    std::memset(window.bytes, settings.fillByte, sizeof window.bytes);
    // Copied after the fill, which would otherwise wipe it out. The dictionary must be no longer
    // than the window.
    std::memcpy(window.bytes, settings.dictionary, static_cast<size_t>(settings.dictionaryLength));
    window.writePos = settings.startPos;
}

// Each class starts where the one before ends: {5, 64} spans 64 to 95 and the next starts at 96.
// Together they cover 0 to 4095 without a gap.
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
    // The order matters, as the first mask that hits wins: 0x1a00 also has bits of 'c' and 'd',
    // but 'b' takes it and gives 0x1a00 - 0x1200 = 0x800.
    for (const Rule& rule : rules) {
        if (disp & rule.bits) {
            if (letter) *letter = rule.letter;
            return disp - rule.bias;
        }
    }
    if (letter) *letter = 'f';
    return disp;
}

void deliverBytes(const ByteSink& sink, const uint8_t* bytes, size_t count) {
    decode_loop::deliverSpan(sink, bytes, static_cast<int>(count));
}

int hufDecode(Decoder& decoder, int32_t decodedLength) {
    decode_loop::PlainDecode plain;
    return decode_loop::decodeItemWith(decoder, decodedLength, plain);
}

int hufDecode(Decoder& decoder, int32_t decodedLength, const DecodeTrace& trace) {
    // Without a trace buffer or anything to show, the plain loop does the work.
    if (decoder.settings.trace == nullptr || !trace.showsAnything()) return hufDecode(decoder, decodedLength);
    decode_loop::TracedDecode watch = decode_loop::TracedDecode::of(decoder, trace);
    return decode_loop::decodeItemWith(decoder, decodedLength, watch);
}

}  // namespace morn
