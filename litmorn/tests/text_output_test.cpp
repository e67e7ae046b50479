// The escaping byte sink, fed directly: what each decoded byte, or pair,
// prints, and the pending lead byte at the end of an item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "output_buffer.h"
#include "text_output.h"

namespace morn {
namespace {

// Runs items through one TextOutput, ending each with textEndItem, and
// returns everything printed. With a run length the items go through the
// run form in pieces of that many bytes, else byte by byte.
std::string printItems(const std::vector<std::vector<uint8_t>>& items, size_t runLength = 0) {
    std::FILE* file = std::tmpfile();
    std::string printed;
    {
        OutputBuffer console(fileno(file));
        TextOutput text{&console, 0};
        for (const auto& item : items) {
            if (runLength == 0) {
                for (uint8_t byte : item) textPutByte(&text, byte);
            } else {
                for (size_t start = 0; start < item.size(); start += runLength) {
                    textPutBytes(&text, item.data() + start, std::min(runLength, item.size() - start));
                }
            }
            textEndItem(text);
        }
        EXPECT_TRUE(console.flush());
    }
    char chunk[256];
    ssize_t got;
    off_t offset = 0;
    while ((got = ::pread(fileno(file), chunk, sizeof chunk, offset)) > 0) {
        printed.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
    std::fclose(file);
    return printed;
}

struct EscapeCase {
    std::vector<uint8_t> decoded;
    std::string printed;  // without the item's closing newline
};

TEST(TextOutput, EscapesEachByteAndPair) {
    const EscapeCase cases[] = {
        {{0x41, 0x0D, 0x0A}, "A\\x0d\\x0a"},
        {{0x20, 0x7E, 0x7F}, " ~\x7f"},
        {{0x00, 0x1F, 0x80, 0xFD, 0xFF}, "\\x00\\x1f\\x80\\xfd\\xff"},
        // Single-byte katakana and the rest of 0xA0..0xDF.
        {{0xA0, 0xA6, 0xDF}, "\\xa0\\xa6\\xdf"},
        // Lead bytes at both ends of both ranges, with trail bytes at both
        // ends of both trail ranges.
        {{0x81, 0x40, 0x9F, 0x7E, 0xE0, 0x80, 0xFC, 0xFC}, "\x81\x40\x9f\x7e\xe0\x80\xfc\xfc"},
        {{0x82, 0xA0}, "\x82\xa0"},
        {{0x81, 0x81}, "\x81\x81"},
        // A second byte that is no trail byte takes the pair into hex, and
        // is not looked at again even when printable or a lead byte.
        {{0x82, 0x0A}, "\\x82\\x0a"},
        {{0x82, 0x7F}, "\\x82\\x7f"},
        {{0x82, 0xFD}, "\\x82\\xfd"},
        {{0x82, 0x3F, 0x41}, "\\x82\\x3fA"},
        {{0x82, 0x20, 0x82, 0x40}, "\\x82\\x20\x82\x40"},
        // Pairs led by 0xF0..0xF7 are always hex, those by 0xF8..0xFC not.
        {{0xF0, 0x40}, "\\xf0\\x40"},
        {{0xF7, 0x9E}, "\\xf7\\x9e"},
        {{0xF8, 0x40}, "\xf8\x40"},
        // A lead byte still waiting at the end is dropped.
        {{0x41, 0x82}, "A"},
        {{0xF0}, ""},
    };
    for (const EscapeCase& test : cases) {
        EXPECT_EQ(printItems({test.decoded}), test.printed + "\n") << "first byte " << int(test.decoded[0]);
    }
}

TEST(TextOutput, DroppedLeadByteDoesNotPairWithTheNextItem) {
    EXPECT_EQ(printItems({{0x41, 0x82}, {0x41}, {}}), "A\nA\n\n");
}

// The decoder hands over runs of any length, split anywhere, even between
// a lead byte and its partner: the run form must print exactly what the
// byte form prints.
TEST(TextOutput, RunsPrintWhatSingleBytesPrint) {
    std::vector<uint8_t> mixed;
    uint32_t random = 12345;
    for (int count = 0; count < 300000; ++count) {
        random = random * 1103515245u + 12345u;
        uint8_t byte = static_cast<uint8_t>(random >> 16);
        // Mostly pairs and ASCII, as in articles, with every byte value.
        if (random % 4 == 0) byte = static_cast<uint8_t>(0x81 + random % 0x1F);
        if (random % 4 == 1) byte = static_cast<uint8_t>(0x20 + byte % 0x60);
        mixed.push_back(byte);
    }
    std::string expected = printItems({mixed, {0x82}, {0x41}});
    for (size_t runLength :
         {size_t{1}, size_t{2}, size_t{3}, size_t{61}, size_t{4096}, size_t{20000}, mixed.size()}) {
        EXPECT_EQ(printItems({mixed, {0x82}, {0x41}}, runLength), expected) << "runs of " << runLength;
    }
}

}  // namespace
}  // namespace morn
