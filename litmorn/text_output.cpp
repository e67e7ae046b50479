#include "text_output.h"

#include "output_buffer.h"
#include "shift_jis.h"

namespace morn {

namespace {

// The tests of shift_jis.h as one table.
enum ByteClass : uint8_t { kPrintable = 1, kLead = 2, kTrail = 4, kLeadOfPlainPairs = 8 };

struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of{} {
        for (int value = 0; value < 256; ++value) {
            uint8_t byte = static_cast<uint8_t>(value);
            of[value] =
                static_cast<uint8_t>((isPrintable(byte) ? kPrintable : 0) | (isLeadByte(byte) ? kLead : 0) |
                                     (isTrailByte(byte) ? kTrail : 0) |
                                     (isLeadByte(byte) && !isHexOnlyLead(byte) ? kLeadOfPlainPairs : 0));
        }
    }
};
constexpr ByteClasses kByteClasses;

uint8_t* putHexAt(uint8_t* out, uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    out[0] = '\\';
    out[1] = 'x';
    out[2] = static_cast<uint8_t>(digits[byte >> 4]);
    out[3] = static_cast<uint8_t>(digits[byte & 0x0F]);
    return out + 4;
}

// Writes the escaped form of a run of bytes straight into `out`, which has
// room for four bytes per input byte and four for a lead byte carried in
// from the run before; returns the new end. A lead byte at the end of the
// run is left waiting in `text`.
uint8_t* escapeRun(TextOutput& text, const uint8_t* bytes, size_t count, uint8_t* out) {
    // Kept in a local: stores through `out` could otherwise touch it, as
    // far as the compiler knows.
    uint8_t lead = text.pendingLead;
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        uint8_t byte = *bytes++;
        if (lead == 0) {
            uint8_t byteClass = kByteClasses.of[byte];
            if (byteClass & kPrintable) {
                *out++ = byte;
                continue;
            }
            if (!(byteClass & kLead)) {
                out = putHexAt(out, byte);
                continue;
            }
            lead = byte;
            if (bytes == end) break;
            byte = *bytes++;
        }
        if ((kByteClasses.of[byte] & kTrail) && (kByteClasses.of[lead] & kLeadOfPlainPairs)) {
            out[0] = lead;
            out[1] = byte;
            out += 2;
        } else {
            out = putHexAt(putHexAt(out, lead), byte);
        }
        lead = 0;
    }
    text.pendingLead = lead;
    return out;
}

}  // namespace

void textPutByte(void* context, uint8_t byte) { textPutBytes(context, &byte, 1); }

void textPutBytes(void* context, const uint8_t* bytes, size_t count) {
    TextOutput& text = *static_cast<TextOutput*>(context);
    constexpr size_t kRun = OutputBuffer::kCapacity / 4 - 1;
    while (count > 0) {
        size_t run = count < kRun ? count : kRun;
        OutputBuffer& console = *text.console;
        console.commit(escapeRun(text, bytes, run, console.reserve(4 * run + 4)));
        bytes += run;
        count -= run;
    }
}

ByteSink textSink(TextOutput& text) { return ByteSink{textPutByte, &text, nullptr, textPutBytes}; }

void textEndItem(TextOutput& text) {
    text.pendingLead = 0;
    text.console->put('\n');
}

}  // namespace morn
