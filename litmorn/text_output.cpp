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

void textPutBytes(void* context, const uint8_t* bytes, size_t count) {
    TextOutput& text = *static_cast<TextOutput*>(context);
    for (size_t index = 0; index < count; ++index) putText(text, bytes[index]);
}

void textEndItem(TextOutput& text) {
    text.pendingLead = 0;
    text.console->put('\n');
}

}  // namespace morn
