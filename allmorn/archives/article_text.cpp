// An article's decoded bytes as UTF-8 text; see article_text.h.
#include "article_text.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "shift_jis.h"

namespace morn::all {

namespace {}  // namespace

size_t convertCharacter(iconv_t converter, const uint8_t* bytes, size_t length, char* out, size_t outSize) {
    char in[2];
    if (length == 0 || length > sizeof in) return 0;
    std::memcpy(in, bytes, length);
    char* inNext = in;
    size_t inLeft = length;
    char* outNext = out;
    size_t outLeft = outSize;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t result = ::iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return 0;
    return static_cast<size_t>(outNext - out);
}

namespace {

using PairForm = ArticleConverter::PairForm;

// Every pair that a lead byte and a trail byte can form, converted by iconv;
// null when iconv has no code page 932.
std::unique_ptr<PairForm[]> makePairTable() {
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return nullptr;
    auto table = std::make_unique<PairForm[]>(1 << 16);
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isTrailByte(static_cast<uint8_t>(trail))) continue;
            const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            PairForm& form = table[static_cast<size_t>(lead << 8 | trail)];
            char out[sizeof form.bytes];
            size_t length = convertCharacter(converter, pair, sizeof pair, out, sizeof out);
            if (length == 0) continue;
            form.length = static_cast<uint8_t>(length);
            std::memcpy(form.bytes, out, length);
        }
    }
    ::iconv_close(converter);
    return table;
}

}  // namespace

ArticleConverter::ArticleConverter() {
    static const std::unique_ptr<PairForm[]> sharedTable = makePairTable();
    table_ = sharedTable.get();
}

void ArticleConverter::convert(const uint8_t* bytes, size_t count, std::string& text) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    // A byte gives at most four characters ("\xNN"), so a chunk of input
    // is written through a pointer into a buffer with room for it; a pair
    // may reach one byte past the chunk.
    constexpr size_t kChunk = 4096;
    char buffer[(kChunk + 1) * 4];
    size_t position = 0;
    while (position < count) {
        const size_t chunkEnd = std::min(count, position + kChunk);
        char* out = buffer;
        auto hex = [&out](uint8_t byte) {
            out[0] = '\\';
            out[1] = 'x';
            out[2] = kDigits[byte >> 4];
            out[3] = kDigits[byte & 0x0F];
            out += 4;
        };
        while (position < chunkEnd) {
            uint8_t byte = bytes[position];
            // Code page 932 gives printable ASCII its own code points.
            if (isPrintable(byte)) {
                *out++ = static_cast<char>(byte);
                ++position;
                continue;
            }
            if (isLeadByte(byte)) {
                if (position + 1 == count) {  // a lead byte at the very end is dropped
                    ++position;
                    break;
                }
                uint8_t trail = bytes[position + 1];
                const PairForm& form = table_[byte << 8 | trail];
                if (isTrailByte(trail) && !isHexOnlyLead(byte) && form.length != 0) {
                    std::memcpy(out, form.bytes, sizeof form.bytes);
                    out += form.length;
                } else {
                    hex(byte);
                    hex(trail);
                }
                position += 2;
            } else if (byte == 0x0D && position + 1 < count && bytes[position + 1] == 0x0A) {
                *out++ = '\n';
                position += 2;
            } else {
                hex(byte);
                position += 1;
            }
        }
        text.append(buffer, static_cast<size_t>(out - buffer));
    }
}

}  // namespace morn::all
