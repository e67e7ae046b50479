// Decoded article bytes as one line of printable text.
//
// Articles are Shift-JIS with SGML-style tags. Printable ASCII 0x20..0x7F
// goes out as is; a Shift-JIS lead byte (0x81..0x9F, 0xE0..0xFC) waits for
// the next byte, which is always taken as its partner: a proper trail byte
// (0x40..0x7E, 0x80..0xFC) lets the pair out as is, anything else, and any
// pair led by 0xF0..0xF7, goes out as "\xNN\xNN". Every other byte, CR and
// LF among them, goes out as "\xNN" in lowercase hex, so the newline that
// ends an item is the only line break in the output.
//
// The pending lead byte lives across literals and matches alike, since a
// character may be split between them; it never lives past its item.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lz_decoder.h"

namespace morn {

class OutputBuffer;

struct TextOutput {
    OutputBuffer* console;
    uint8_t pendingLead;  // 0: none (no lead byte is 0)
};

// The decoder's byte sink for articles, as litmorn, its tests and the fuzz
// targets use it: a symbol's bytes are escaped as one run.
ByteSink textSink(TextOutput& text);

// The sink's two entries: a run of bytes, and one byte as a run of one.
void textPutByte(void* context, uint8_t byte);
void textPutBytes(void* context, const uint8_t* bytes, size_t count);

// Ends the item's line: a newline, and a lead byte still waiting is dropped.
void textEndItem(TextOutput& text);

}  // namespace morn
