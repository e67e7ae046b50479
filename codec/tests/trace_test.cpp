// The trace and the tree dump, compared as exact text.
#include <gtest/gtest.h>

#include <sstream>

#include "codec_test_support.h"
#include "test_encoder.h"
#include "trace.h"

namespace morn {
namespace {

using test::decodeItem;
using test::itemFromBits;

// A closing newline yields no extra line, while a blank line inside the text comes back as an
// empty string.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(DecoderTrace, SymbolLinesAndClosingLines) {
    test::CountingWindow window;
    struct Case {
        const char* name;
        const char* bits;
        int32_t decodedLength;
        int verbosity;
        const char* trace;
    };
    // In the match case 170 is the ten bits as read and 106 the distance used: 200 - 106 - 1 = 93.
    // The two items that end early hold 13 bits, so three zero bits fill the last byte. One shows
    // them at the tail of its unfinished code, 1110 then 000, with no colon; the other prints its
    // length but no distance, and rdispmax stays 0.
    const Case cases[] = {
        {"literal", "111001101", 1, 1, "111001101: char=0x41 'A'\n\nrdispmax = 0\n"},
        {"byte zero with its exchange", "110001100", 1, 2,
         "110001100: char=0x00\n"
         "swap: current: 110001100: weight=1, order=1, ch=0x00\n"
         "       target: 11000101: weight=1, order=314, len=60\n"
         "\nrdispmax = 0\n"},
        {"exchange lines need level 2", "110001100", 1, 1, "110001100: char=0x00\n\nrdispmax = 0\n"},
        // Copies window positions 93..95, which hold the bytes 93..95: "]^_".
        {"match", "10001100 00101 01010", 3, 1,
         "10001100: len=3, disp=170(0010101010[e])->106 ']^_'\n\nrdispmax = 106\n"},
        {"empty item", "", 0, 1, "\nrdispmax = 0\n"},
        {"ends inside a code", "111001101 1110", 5, 1, "111001101: char=0x41 'A'\n1110000\nrdispmax = 0\n"},
        {"ends inside a distance", "10001100 00101", 5, 1, "10001100: len=3, \nrdispmax = 0\n"},
        {"no trace at level 0", "111001101", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            decodeItem(itemFromBits(c.bits, c.decodedLength), window.settings, {.verbosity = c.verbosity})
                .trace,
            c.trace);
    }
}

TEST(DecoderTrace, UnprintableBytesInMatchesAndLiterals) {
    test::CountingWindow window;
    // The match copies window bytes 0x7F, 0x80 and 0x1F... no: positions are
    // consecutive, so copy 0x7E..0x81 and 0x1E..0x20 separately.
    const int fromPos127 = 200 - 0x7E - 1;  // distance that starts the copy at 0x7E
    // The first match has already written 4 bytes, so this one starts at 204: 204 - 173 - 1 = 30,
    // the position of 0x1E.
    const int fromPos31 = 200 + 4 - 0x1E - 1;
    EncodedItem item = encodeTokens(
        {matchToken(4, fromPos127), matchToken(3, fromPos31), literalToken(0x7F), literalToken(0x1F)}, 9);
    std::vector<std::string> lines = linesOf(decodeItem(item.bytes, window.settings, {.verbosity = 1}).trace);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find("'~\x7f\\x80\\x81'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("'\\x1e\\x1f '"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(": char=0x7f '\x7f'"), std::string::npos) << lines[2];
    // Compared whole from the colon on, so a quoted character after the hex value would fail here.
    EXPECT_EQ(lines[3].substr(lines[3].find(':')), ": char=0x1f");
}

TEST(DecoderTrace, TreeDumpAfterTheFirstSymbol) {
    test::CountingWindow window;
    std::vector<std::string> lines =
        linesOf(decodeItem(itemFromBits("110001100", 1), window.settings, {.dumpEachSymbol = true}).trace);
    // One line for each node, 314 leaves and 313 inner nodes, so lines[i] is the node of order i +
    // 1.
    ASSERT_EQ(lines.size(), 627u);
    // Byte 0 moved from order 1 to 314 before its weight rose to 2, and the len=60 leaf took its
    // old place; both carry the mark.
    EXPECT_EQ(lines[0], "110001100: weight=1, order=1, len=60 *");
    EXPECT_EQ(lines[313], "11000101: weight=2, order=314, ch=0x00 *");
    EXPECT_EQ(lines[314], "11000110: weight=2, order=315, (intermediate)");
    EXPECT_EQ(lines[625], "1: weight=187, order=626, (intermediate)");
    EXPECT_EQ(lines[626], ": weight=315, order=627, (intermediate)");
}

TEST(DecoderTrace, WeightFullBeforeTheRebuild) {
    test::CountingWindow window;
    // The root starts at 314, so 32454 symbols bring it to 32768. The banner follows the line of
    // the next symbol, and the last token is the one decoded after the rebuild.
    std::vector<Token> tokens(32456, literalToken(0x41));
    EncodedItem item = encodeTokens(tokens, static_cast<int32_t>(tokens.size()));
    std::vector<std::string> lines = linesOf(decodeItem(item.bytes, window.settings, {.verbosity = 1}).trace);
    // Symbol lines 0..32454, then the rebuild's blank line and banner, then
    // the first symbol decoded with the one-bit code.
    ASSERT_GE(lines.size(), 32459u);
    EXPECT_EQ(lines[32454].substr(lines[32454].find(':')), ": char=0x41 'A'");
    EXPECT_EQ(lines[32455], "");
    EXPECT_EQ(lines[32456], "WEIGHT FULL");
    EXPECT_EQ(lines[32457], "1: char=0x41 'A'");
}

TEST(DecoderTrace, BitString) {
    // 170 is 10101010 in binary, so the width adds two leading zeros.
    EXPECT_EQ(bitString(170, 10), "0010101010");
    EXPECT_EQ(bitString(16383, 14), "11111111111111");
    EXPECT_EQ(bitString(0, 9), "000000000");
}

}  // namespace
}  // namespace morn
