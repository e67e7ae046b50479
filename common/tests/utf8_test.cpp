// The one UTF-8 reader and writer: which bytes make a character, and that
// anything else is read as its first byte alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "utf8.h"

namespace morn {
namespace {

// Table rows drive the reader at a given offset and compare code point, length and the whole flag;
// a refused row expects the value of its first byte and length 1. The second test passes the
// writer's output back through the reader, so the two must agree on each boundary value, then
// compares the replacement bytes directly.
struct ReadCase {
    const char* name;
    // A std::string, so that the NUL row can hold one zero byte; built from a plain literal it
    // would end up empty.
    std::string bytes;
    // Rows with 1 here check that the bytes left are counted from this offset: "x\xF0\x9F\x98" has
    // four bytes in all, but only three for a character that needs four.
    size_t at;
    char32_t codePoint;
    size_t length;
    bool whole;
};

TEST(Utf8CharacterAt, WholeSequencesAndStrayBytes) {
    const ReadCase cases[] = {
        {"ASCII", "a", 0, U'a', 1, true},
        {"NUL", std::string(1, '\0'), 0, 0, 1, true},
        {"two bytes", "\xC3\xA9", 0, 0xE9, 2, true},
        {"three bytes", "\xE3\x81\x82", 0, 0x3042, 3, true},
        {"four bytes", "\xF0\x9F\x98\x80", 0, 0x1F600, 4, true},
        {"last character", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},
        {"after another", "a\xE3\x81\x82", 1, 0x3042, 3, true},
        {"truncated at the end", "\xE3\x81", 0, 0xE3, 1, false},
        {"four bytes truncated", "x\xF0\x9F\x98", 1, 0xF0, 1, false},
        {"stray continuation byte", "\x81\x82", 0, 0x81, 1, false},
        {"ASCII where a continuation belongs", "\xE3\x41\x82", 0, 0xE3, 1, false},
        {"overlong two bytes", "\xC0\x80", 0, 0xC0, 1, false},
        {"overlong three bytes", "\xE0\x80\x80", 0, 0xE0, 1, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0xF0, 1, false},
        {"surrogate", "\xED\xA0\x80", 0, 0xED, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0xF4, 1, false},
        {"no lead byte at all", "\xF8\x88\x80\x80\x80", 0, 0xF8, 1, false},
        {"FF", "\xFF", 0, 0xFF, 1, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Utf8Character read = utf8CharacterAt(c.bytes, c.at);
        EXPECT_EQ(read.codePoint, c.codePoint);
        EXPECT_EQ(read.length, c.length);
        EXPECT_EQ(read.whole, c.whole);
    }
}

// Every boundary of the encoding, written and read back; then what no
// UTF-8 text may hold, written as U+FFFD.
TEST(AppendUtf8, RoundTripsEveryLengthAndReplacesWhatNoTextHolds) {
    for (char32_t codePoint : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu,
                               0x10000u, 0x1F600u, 0x10FFFFu}) {
        SCOPED_TRACE(static_cast<uint32_t>(codePoint));
        // The "x" shows that appendUtf8 adds to the text and keeps what is there; it is also the 1
        // in the length check below.
        std::string text = "x";
        appendUtf8(text, codePoint);
        const Utf8Character read = utf8CharacterAt(text, 1);
        EXPECT_TRUE(read.whole);
        EXPECT_EQ(read.codePoint, codePoint);
        EXPECT_EQ(read.length + 1, text.size());
    }
    // Both ends of the surrogate range, the first value past the last character, and the largest
    // 32-bit value.
    for (char32_t codePoint : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(static_cast<uint32_t>(codePoint));
        std::string text;
        appendUtf8(text, codePoint);
        EXPECT_EQ(text, "\xEF\xBF\xBD");
    }
}

}  // namespace
}  // namespace morn
