// Article bytes to UTF-8: the split is litmorn's, the conversion code page
// 932's, and whatever litmorn shows in hex stays in hex.
#include <gtest/gtest.h>

#include "article_text.h"

namespace morn::all {
namespace {

struct Case {
    // It also names the test once its other characters are replaced by underscores, so it must
    // stay distinct after that.
    const char* what;
    // A std::string rather than a char pointer, so that a case can hold zero bytes; such a case
    // has to give its length, as "control bytes" does with 2.
    std::string bytes;
    std::string text;
};

class ArticleTextTest : public testing::TestWithParam<Case> {};

TEST_P(ArticleTextTest, ConvertsAsLitmornSplits) {
    ArticleConverter converter;
    ASSERT_TRUE(converter.usable());
    std::string text;
    const Case& example = GetParam();
    converter.convert(reinterpret_cast<const uint8_t*>(example.bytes.data()), example.bytes.size(), text);
    EXPECT_EQ(text, example.text);
}

// A hex escape in a literal runs on for as long as hex digits follow. The undefined pair is
// therefore split into two literals before its B: written as one, \x40B would be a single escape
// and not the byte 40 followed by a letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleTextTest,
    testing::Values(Case{"ascii", "<TITLE>A</TITLE>", "<TITLE>A</TITLE>"},
                    Case{"kanji and kana", "\x95\x78\x8E\x6D\x8E\x52\x82\xD3", "富士山ふ"},
                    Case{"CR LF is a line break", "A\r\nB", "A\nB"},
                    Case{"lone CR and LF stay in hex", "A\rB\nC\n\r", "A\\x0dB\\x0aC\\x0a\\x0d"},
                    Case{"control bytes", std::string("\x00\x1f", 2), "\\x00\\x1f"},
                    Case{"half-width katakana and 0x80", "\xA6\xDF\x80", "\\xa6\\xdf\\x80"},
                    Case{"DEL is printable", "\x7F", "\x7F"},
                    Case{"pair with a bad trail byte", "\x82\x0A\x82\x7F\x82\xFD",
                         "\\x82\\x0a\\x82\\x7f\\x82\\xfd"},
                    Case{"bad trail byte is not looked at again", "\x82\x0D\x0A", "\\x82\\x0d\\x0a"},
                    Case{"external characters F0..F7", "\xF0\x40\xF7\x9E", "\\xf0\\x40\\xf7\\x9e"},
                    Case{"F8 pair converts to private use", "\xF8\x40", "\xEE\x97\xA0"},
                    Case{"pair code page 932 leaves undefined",
                         "A\x85\x40"
                         "B\x82\xA0",
                         "A\\x85\\x40B\xE3\x81\x82"},
                    Case{"second byte is always the partner", "\x81\x81", "\xEF\xBC\x9D"},
                    Case{"lead byte at the end is dropped", "AB\x82", "AB"},
                    Case{"backslash and tilde are ASCII", "\\~", "\\~"}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // test, so "CR LF is a line break" becomes CR_LF_is_a_line_break.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ArticleText, LongTextWithManyUndefinedPairsKeepsEveryByte) {
    ArticleConverter converter;
    std::string bytes;
    std::string expected;
    // Each round adds 5 bytes and expects 12: three of UTF-8, eight of hex for the undefined pair,
    // and the x. The whole run turns 15,000 bytes into 36,000, so the output outgrows the input by
    // far and conversion has to resume after each of 3,000 undefined pairs.
    for (int repeat = 0; repeat < 3000; ++repeat) {
        bytes += "\x82\xA0\x85\x40x";
        expected += "\xE3\x81\x82\\x85\\x40x";
    }
    std::string text;
    converter.convert(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text);
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace morn::all
