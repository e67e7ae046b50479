// The bit reader and the decoding loop: items built bit by bit, so that
// each case shows exactly the stream it is about.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bit_reader.h"
#include "codec_test_support.h"
#include "item_ahead.h"
#include "lz_decoder.h"
#include "reference_model.h"
#include "test_encoder.h"

namespace morn {
namespace {

using test::decodeItem;
using test::itemFromBits;

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

TEST(HufDecode, StreamsFromTheStartingCode) {
    test::CountingWindow window;
    struct Case {
        const char* name;
        const char* bits;
        int32_t decodedLength;
        int result;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"literal 0x41", "111001101", 1, 0, bytesOf({0x41})},
        // length 3, class 00101, extra 01010: disp 170, distance 106, so the
        // copy starts 107 bytes back, at window position 93.
        {"match", "10001100 00101 01010", 3, 0, bytesOf({93, 94, 95})},
        {"final match copied whole", "10001100 00101 01010", 2, 0, bytesOf({93, 94, 95})},
        {"nothing to decode", "", 0, 0, {}},
        {"negative length", "111001101", -5, 0, {}},
        // 0x41, then 7 bits of an 8- or 9-bit code.
        {"ends inside a code", "111001101 1110", 5, -1, bytesOf({0x41})},
        // 0x41, a length code and its class, then 2 of the 5 extra bits.
        {"ends inside a distance", "111001101 10001100 00101", 5, -1, bytesOf({0x41})},
        {"bits past the end are never read", "111001101 111001101", 1, 0, bytesOf({0x41})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DecodeResult outcome = decodeItem(itemFromBits(c.bits, c.decodedLength), window.settings);
        EXPECT_EQ(outcome.startResult, c.decodedLength);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.bytes, c.bytes);
    }
}

// A decoded length far beyond what the stream holds ends with the stream:
// decoding time is bounded by the input, not by the header's claim.
TEST(HufDecode, HugeLengthEndsWithTheStream) {
    test::CountingWindow window;
    EncodedItem item = encodeTokens({literalToken('A'), matchToken(60, 0), literalToken('B')}, 0x7FFFFFFF);
    test::DecodeResult outcome = decodeItem(item.bytes, window.settings);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.bytes.size(), 62u);
}

TEST(HufDecode, DistanceClassesCoverZeroTo4095) {
    struct Case {
        int disp;
        int distance;
        char letter;
    };
    const Case cases[] = {{0, 0, 'f'},       {63, 63, 'f'},     {128, 64, 'e'},     {319, 255, 'e'},
                          {640, 256, 'd'},   {1151, 767, 'd'},  {2304, 768, 'c'},   {3071, 1535, 'c'},
                          {6144, 1536, 'b'}, {7679, 3071, 'b'}, {15360, 3072, 'a'}, {16383, 4095, 'a'}};
    for (const Case& c : cases) {
        char letter = 0;
        EXPECT_EQ(distanceFromDisp(c.disp, &letter), c.distance) << c.disp;
        EXPECT_EQ(letter, c.letter) << c.disp;
    }
    const int extraBits[] = {4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6,
                             6, 6, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 9, 9};
    for (int distanceClass = 0; distanceClass < 32; ++distanceClass) {
        EXPECT_EQ(extraBitsForClass(distanceClass), extraBits[distanceClass]) << distanceClass;
        // The per-class table agrees with the rules for every extra value.
        for (int extra = 0; extra < 1 << extraBits[distanceClass]; ++extra) {
            int disp = (distanceClass << extraBits[distanceClass]) + extra;
            ASSERT_EQ(kDistanceClasses[distanceClass].base + extra, distanceFromDisp(disp)) << disp;
        }
    }
}

TEST(HufDecode, MatchesRepeatOverlapsAndReachTheOldestByte) {
    test::CountingWindow window;
    // 'x', then 10 bytes from distance 0: the copy keeps re-reading what it
    // has just written.
    EncodedItem overlap = encodeTokens({literalToken('x'), matchToken(10, 0)}, 11);
    EXPECT_EQ(decodeItem(overlap.bytes, window.settings).bytes, std::vector<uint8_t>(11, 'x'));
    // Distance 4095 reaches 4096 bytes back: the byte at the write position
    // itself, read before it is overwritten.
    EncodedItem oldest = encodeTokens({matchToken(4, 4095)}, 4);
    EXPECT_EQ(decodeItem(oldest.bytes, window.settings).bytes, bytesOf({200, 201, 202, 203}));
    // Distance 300 from position 200 wraps to the fill at the window's end.
    EncodedItem wrapped = encodeTokens({matchToken(3, 300)}, 3);
    EXPECT_EQ(decodeItem(wrapped.bytes, window.settings).bytes, bytesOf({0x20, 0x20, 0x20}));
}

// Every match length against distances that make the copy overlap what it
// writes, read ahead of it, sit apart from it or wrap around the window,
// checked against a byte-at-a-time copy.
TEST(HufDecode, EveryLengthAndDistanceCopiesAsByteByByte) {
    test::CountingWindow window;
    uint8_t model[kWindowSize];
    std::memset(model, 0x20, sizeof model);
    std::memcpy(model, window.dictionary, sizeof window.dictionary);
    int writePos = window.settings.startPos;
    std::vector<Token> tokens;
    std::vector<uint8_t> expected;
    for (int distance : {0, 1, 2, 3, 7, 8, 15, 16, 31, 32, 47, 59, 60, 61, 500, 4030, 4094, 4095}) {
        for (int length = kMinMatchLength; length <= kMaxMatchLength; ++length) {
            tokens.push_back(literalToken(static_cast<uint8_t>(length + distance)));
            tokens.push_back(matchToken(length, distance));
            expected.push_back(static_cast<uint8_t>(length + distance));
            model[writePos] = expected.back();
            writePos = (writePos + 1) % kWindowSize;
            int source = (writePos - distance - 1 + kWindowSize) % kWindowSize;
            for (int copied = 0; copied < length; ++copied) {
                expected.push_back(model[source]);
                model[writePos] = model[source];
                source = (source + 1) % kWindowSize;
                writePos = (writePos + 1) % kWindowSize;
            }
        }
    }
    EncodedItem item = encodeTokens(tokens, static_cast<int32_t>(expected.size()));
    test::DecodeResult outcome = decodeItem(item.bytes, window.settings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.bytes == expected);
}

TEST(HufDecode, EncodedDataRoundTripsThroughSeveralRebuilds) {
    test::CountingWindow window;
    std::vector<uint8_t> data;
    uint32_t state = 99;
    while (data.size() < 300000) {
        state = state * 1664525u + 1013904223u;
        uint32_t pick = state >> 24;
        if (pick < 40) {
            data.insert(data.end(), 3 + pick % 70, static_cast<uint8_t>(pick));  // runs
        } else if (pick < 200) {
            const char* words[] = {"<BODY>", "picture ", "window ", "\x82\xa0\x82\xa2", "0123"};
            data.insert(data.end(), words[pick % 5], words[pick % 5] + std::strlen(words[pick % 5]));
        } else {
            data.push_back(static_cast<uint8_t>(state >> 8));  // noise
        }
    }
    EncodedItem item = encodeData(data.data(), data.size(), window.settings);
    test::DecodeResult outcome = decodeItem(item.bytes, window.settings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.bytes == data);

    // The reference model's decode, the benchmark's baseline, gives the same
    // bytes, also when the stream ends early.
    std::vector<uint8_t> cut(item.bytes.begin(), item.bytes.begin() + item.bytes.size() / 2);
    for (const std::vector<uint8_t>* stored : {&item.bytes, &cut}) {
        test::DecodeResult ours = decodeItem(*stored, window.settings);
        test::DecodeResult reference =
            decodeItem(*stored, window.settings, kNoTrace, test::Model::kReference);
        EXPECT_EQ(reference.result, ours.result);
        EXPECT_TRUE(reference.bytes == ours.bytes);
    }
}

TEST(HufDecode, OneByteRepeatedForcesManyRebuilds) {
    test::CountingWindow window;
    std::vector<uint8_t> data(2000000, 'A');
    EncodedItem item = encodeData(data.data(), data.size(), window.settings);
    test::DecodeResult outcome = decodeItem(item.bytes, window.settings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.bytes == data);
}

// Reads every bit of an item through the reader and returns them as text.
std::string allBits(BitReader& reader) {
    std::string bits;
    for (int bit; (bit = getBits(reader, 1)) >= 0;) bits.push_back(bit ? '1' : '0');
    return bits;
}

TEST(BitReader, BlockBoundariesAndTheItemEnd) {
    for (uint32_t storedSize : {7u, 512u, 513u, 1024u, 1500u}) {
        SCOPED_TRACE(storedSize);
        std::vector<uint8_t> file(storedSize + 100, 0);
        for (size_t index = 6; index < file.size(); ++index)
            file[index] = static_cast<uint8_t>(index * 37 + 1);
        file[2] = 9;
        FileDescriptor fd(test::memoryFile(file));
        // The same item from the file, read by position, and from memory.
        const ItemSource sources[] = {ItemSource::inFile(fileToItsEnd(fd.get()), 0),
                                      ItemSource::inMemory(file.data(), static_cast<int64_t>(file.size()))};
        for (const ItemSource& source : sources) {
            auto reader = std::make_unique<BitReader>();
            ASSERT_EQ(startItem(*reader, source, storedSize), 9);
            std::string bits = allBits(*reader);
            ASSERT_EQ(bits.size(), (storedSize - 6) * 8);
            for (size_t index = 6; index < storedSize; ++index) {
                ASSERT_EQ(std::stoi(bits.substr((index - 6) * 8, 8), nullptr, 2), file[index]) << index;
            }
            // Used up: it keeps failing, never reads past the item, and is
            // not cut short.
            EXPECT_EQ(getBits(*reader, 3), -1);
            uint64_t taken = source.memory ? file.size() - static_cast<size_t>(reader->source.available)
                                           : reader->source.position;
            EXPECT_EQ(taken, storedSize);
            EXPECT_FALSE(reader->cutShort);
        }
        EXPECT_TRUE(fd.isOpen());
    }
}

TEST(BitReader, ShortRefillEndsTheStreamAndSaysSo) {
    std::vector<uint8_t> file(700, 0xA5);
    std::fill_n(file.begin() + 2, 4, 0);
    FileDescriptor fd(test::memoryFile(file));
    const ItemSource sources[] = {ItemSource::inFile(fileToItsEnd(fd.get()), 0),
                                  ItemSource::inMemory(file.data(), static_cast<int64_t>(file.size()))};
    for (const ItemSource& source : sources) {
        auto reader = std::make_unique<BitReader>();
        ASSERT_GE(startItem(*reader, source, 1000), 0);
        std::string bits = allBits(*reader);
        EXPECT_EQ(bits.size(), (512u - 6) * 8);  // the rest of the item is not there
        EXPECT_TRUE(reader->cutShort);
        EXPECT_EQ(getBits(*reader, 1), -1);
    }
    // The reader owns no descriptor: what a short read means is the archive's to say.
    EXPECT_TRUE(fd.isOpen());
}

TEST(BitReader, HeadersThatDoNotFit) {
    struct Case {
        size_t fileSize;
        uint32_t storedSize;
        int32_t start;
        int firstBit;
    };
    const Case cases[] = {
        {100, 5, -1, 0},                                      // header incomplete inside the item
        {100, 0, -1, 0},           {100, 6, 0x04030201, -1},  // complete header, empty stream
        {100, 7, 0x04030201, 1},   {4, 6, -1, 0},             // file shorter than the first block
        {300, 0xFFFFFFFFu, -1, 0},                            // first block comes back short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedSize);
        std::vector<uint8_t> file(c.fileSize, 0xFF);
        if (c.fileSize >= 6) std::copy_n(bytesOf({1, 2, 3, 4}).begin(), 4, file.begin() + 2);
        FileDescriptor fd(test::memoryFile(file));
        auto reader = std::make_unique<BitReader>();
        EXPECT_EQ(startItem(*reader, ItemSource::inFile(fileToItsEnd(fd.get()), 0), c.storedSize), c.start);
        EXPECT_FALSE(reader->cutShort);
        if (c.start >= 0) {
            EXPECT_EQ(getBits(*reader, 1), c.firstBit);
            EXPECT_EQ(getBits(*reader, 0), 0);
        }
    }
}

TEST(ItemAhead, OutputBounds) {
    EXPECT_EQ(decodedBound(0, 1000), 0);
    EXPECT_EQ(decodedBound(-5, 1000), 0);
    EXPECT_EQ(decodedBound(100, 1000), 159);
    EXPECT_EQ(decodedBound(INT32_MAX, 10), 48 * 10 + 60);
}

}  // namespace
}  // namespace morn
