// Which decoded article bytes are shown as they are and which in hex.
//
// Printable ASCII 0x20..0x7F stands for itself. A Shift-JIS lead byte
// (0x81..0x9F, 0xE0..0xFC) always takes the next byte as its partner; the
// pair stands for itself when that byte is a trail byte (0x40..0x7E,
// 0x80..0xFC) and the lead is not one of 0xF0..0xF7, whose pairs are
// external characters with no common meaning. Everything else is shown in
// hex. litmorn's escaped lines and allmorn's UTF-8 text share these tests.
#pragma once

#include <cstdint>

namespace morn {

constexpr bool isLeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

constexpr bool isTrailByte(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Lead bytes whose pairs are always shown in hex.
constexpr bool isHexOnlyLead(uint8_t lead) { return lead >= 0xF0 && lead <= 0xF7; }

constexpr bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7F; }

}  // namespace morn
