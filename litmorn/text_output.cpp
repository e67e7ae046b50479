#include "text_output.h"

#include "output_buffer.h"

namespace morn {

namespace {

bool isLeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool isTrailByte(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Lead bytes whose pairs are always shown in hex.
bool isHexOnlyLead(uint8_t lead) { return lead >= 0xF0 && lead <= 0xF7; }

void putHex(OutputBuffer& console, uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    const char escaped[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
    console.write(escaped, sizeof escaped);
}

void putPair(OutputBuffer& console, uint8_t lead, uint8_t trail) {
    if (isTrailByte(trail) && !isHexOnlyLead(lead)) {
        console.put(lead);
        console.put(trail);
    } else {
        putHex(console, lead);
        putHex(console, trail);
    }
}

inline void putText(TextOutput& text, uint8_t byte) {
    if (text.pendingLead != 0) {
        putPair(*text.console, text.pendingLead, byte);
        text.pendingLead = 0;
    } else if (byte >= 0x20 && byte <= 0x7F) {
        text.console->put(byte);
    } else if (isLeadByte(byte)) {
        text.pendingLead = byte;
    } else {
        putHex(*text.console, byte);
    }
}

}  // namespace

void textPutByte(void* context, uint8_t byte) { putText(*static_cast<TextOutput*>(context), byte); }

namespace {

// Writes the escaped form of a run of bytes straight into `out`, which has
// room for four bytes per input byte and four for a lead byte carried in
// from the run before; returns the new end. A lead byte at
// the end of the run is left waiting in `text`.
uint8_t* escapeRun(TextOutput& text, const uint8_t* bytes, size_t count, uint8_t* out) {
    static constexpr char digits[] = "0123456789abcdef";
    auto hex = [&](uint8_t byte) {
        out[0] = '\\';
        out[1] = 'x';
        out[2] = static_cast<uint8_t>(digits[byte >> 4]);
        out[3] = static_cast<uint8_t>(digits[byte & 0x0F]);
        out += 4;
    };
    // Kept in a local: stores through `out` could otherwise touch it, as
    // far as the compiler knows.
    uint8_t lead = text.pendingLead;
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        uint8_t byte = *bytes++;
        if (lead == 0) {
            if (byte >= 0x20 && byte <= 0x7F) {
                *out++ = byte;
                continue;
            }
            if (!isLeadByte(byte)) {
                hex(byte);
                continue;
            }
            if (bytes == end) {
                lead = byte;
                break;
            }
            lead = byte;
            byte = *bytes++;
        }
        if (isTrailByte(byte) && !isHexOnlyLead(lead)) {
            out[0] = lead;
            out[1] = byte;
            out += 2;
        } else {
            hex(lead);
            hex(byte);
        }
        lead = 0;
    }
    text.pendingLead = lead;
    return out;
}

}  // namespace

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

void textEndItem(TextOutput& text) {
    text.pendingLead = 0;
    text.console->put('\n');
}

}  // namespace morn
