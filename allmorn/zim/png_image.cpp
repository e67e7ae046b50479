// The ZIM file's illustration and the PNG it is written as; see png_image.h.
#include "png_image.h"

#include <algorithm>
#include <array>

namespace morn::all {

namespace {

void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk: the length of its data, its type, the data, and the CRC-32
// of type and data.
void appendChunk(std::string& png, const char* type, std::string_view data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4);
    typed += data;
    png += typed;
    appendBigEndian(png, crc32Of(typed));
}

}  // namespace

uint32_t crc32Of(std::string_view bytes) {
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    uint32_t crc = ~0u;
    for (unsigned char byte : bytes) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32Of(std::string_view bytes) {
    uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::string zlibStored(std::string_view raw) {
    // Deflate with a 32 KB window, no preset dictionary; the check bits
    // make the two bytes a multiple of 31.
    std::string zlib = "\x78\x01";
    // Each block: whether it is the last, its length and the length's
    // complement, then its bytes. Nothing at all still takes one block.
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    appendBigEndian(zlib, adler32Of(raw));
    return zlib;
}

std::string pngOfRgba(uint32_t width, uint32_t height, std::string_view rgba) {
    // Each row after its filter byte (0: none).
    const size_t rowBytes = size_t{width} * 4;
    std::string rows;
    rows.reserve(size_t{height} * (rowBytes + 1));
    for (uint32_t y = 0; y < height; ++y) {
        rows += '\0';
        rows += rgba.substr(y * rowBytes, rowBytes);
    }
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlibStored(rows));
    appendChunk(png, "IEND", "");
    return png;
}

std::string zimIllustration() {
    constexpr int kSide = kZimIllustrationSide;
    std::string rgba;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint32_t pixel = 0;  // clear
            const bool book = x >= 9 && x < 41 && y >= 5 && y < 43;
            if (book) {
                pixel = 0x9B2226FF;                                              // the cover
                if (x < 13) pixel = 0x6A040FFF;                                  // the spine
                if (x >= 37 && y >= 7 && y < 41) pixel = 0xF8F4E8FF;             // the pages' edge
                if (y >= 14 && y < 17 && x >= 16 && x < 34) pixel = 0xE9C46AFF;  // the title band
                if (y >= 30 && y < 32 && x >= 16 && x < 34) pixel = 0xE9C46AFF;
            }
            appendBigEndian(rgba, pixel);
        }
    }
    return pngOfRgba(kSide, kSide, rgba);
}

}  // namespace morn::all
