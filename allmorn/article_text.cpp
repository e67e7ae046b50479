// An article's decoded bytes as UTF-8 text; see article_text.h.
#include "article_text.h"

#include <iconv.h>

#include <cerrno>

#include "sjis_bytes.h"

namespace morn::all {

namespace {

// iconv_open's failure value, (iconv_t)-1.
iconv_t noConverter() { return reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }

void appendHex(std::string& text, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += '\\';
    text += 'x';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

}  // namespace

ArticleConverter::ArticleConverter() : iconv_(::iconv_open("UTF-8", "CP932")) {}

ArticleConverter::~ArticleConverter() {
    if (usable()) ::iconv_close(static_cast<iconv_t>(iconv_));
}

bool ArticleConverter::usable() const { return static_cast<iconv_t>(iconv_) != noConverter(); }

// Converts a run of printable ASCII and whole pairs. A pair that code page
// 932 leaves undefined is shown in hex and the conversion goes on behind it.
void ArticleConverter::convertRun(const uint8_t* bytes, size_t count, std::string& text) {
    iconv_t converter = static_cast<iconv_t>(iconv_);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inLeft = count;
    while (inLeft > 0) {
        char buffer[4096];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        text.append(buffer, static_cast<size_t>(out - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // Only a pair can fail: printable ASCII always converts. A failure
        // that is not a whole pair cannot happen in a run, but is shown byte
        // by byte all the same.
        uint8_t lead = static_cast<uint8_t>(*in);
        size_t width = isLeadByte(lead) && inLeft >= 2 ? 2 : 1;
        for (size_t index = 0; index < width; ++index) appendHex(text, static_cast<uint8_t>(in[index]));
        in += width;
        inLeft -= width;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
}

void ArticleConverter::convert(const uint8_t* bytes, size_t count, std::string& text) {
    size_t runStart = 0;
    size_t position = 0;
    auto flushRun = [&](size_t end) {
        if (end > runStart) convertRun(bytes + runStart, end - runStart, text);
    };
    while (position < count) {
        uint8_t byte = bytes[position];
        if (isPrintable(byte)) {
            ++position;
            continue;
        }
        if (isLeadByte(byte)) {
            if (position + 1 == count) break;  // a lead byte at the very end is dropped
            uint8_t trail = bytes[position + 1];
            if (isTrailByte(trail) && !isHexOnlyLead(byte)) {
                position += 2;
                continue;
            }
            flushRun(position);
            appendHex(text, byte);
            appendHex(text, trail);
        } else if (byte == 0x0D && position + 1 < count && bytes[position + 1] == 0x0A) {
            flushRun(position);
            text += '\n';
        } else {
            flushRun(position);
            appendHex(text, byte);
            runStart = ++position;
            continue;
        }
        position += 2;
        runStart = position;
    }
    flushRun(position);
}

}  // namespace morn::all
