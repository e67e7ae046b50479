// Reading and writing UTF-8; see utf8.h.
#include "utf8.h"

#include <cstdint>

namespace morn {

// Converts one character at a time between bytes and code points, keeping no state. The reader
// takes the length from the lead byte, gathers six bits from each continuation byte, then checks
// the value; a failure on the way yields the lead byte alone with length 1. `at` must be below
// text.size(), as the lead byte is read before any length check.
Utf8Character utf8CharacterAt(std::string_view text, size_t at) {
    const auto byteAt = [&](size_t index) { return static_cast<uint8_t>(text[index]); };
    const uint8_t lead = byteAt(at);
    const Utf8Character stray{lead, 1, false};
    if (lead < 0x80) return {lead, 1, true};
    // C0 and C1 could only begin an overlong form of ASCII.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || text.size() - at < length) return stray;
    // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so E3 81 82 goes 0x3, 0xC1,
    // 0x3042.
    char32_t codePoint = lead & (0x7F >> length);
    for (size_t index = 1; index < length; ++index) {
        const uint8_t next = byteAt(at + index);
        if ((next & 0xC0) != 0x80) return stray;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Indexed by length: E0 80 80 decodes to 0, below 0x800, so it is refused as overlong.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kShortest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return stray;
    return {codePoint, length, true};
}

void appendUtf8(std::string& text, char32_t codePoint) {
    // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace morn
