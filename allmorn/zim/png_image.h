// The ZIM file's illustration, the small picture a library shows of the
// book on its shelf, and the few pieces of PNG it takes to write one.
//
// The picture is drawn here, pixel by pixel, and written without a
// compressor: its rows go into stored (uncompressed) deflate blocks of a
// zlib stream, which PNG readers take like any other. At 48×48 pixels that
// is 9 KB, and allmorn needs no zlib for it. CRC-32 checks each chunk of
// the PNG, Adler-32 the zlib stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morn::all {

// The side of the illustration, in pixels; libzim files it under its size.
constexpr int kZimIllustrationSide = 48;

// A 48×48 PNG for a library's shelf: a closed book, drawn here.
std::string zimIllustration();

// A PNG of `width` × `height` pixels of 8-bit RGBA, given a row at a time
// from the top, four bytes a pixel.
std::string pngOfRgba(uint32_t width, uint32_t height, std::string_view rgba);

// `raw` as a zlib stream of stored deflate blocks, 65535 bytes each at
// most, ended by the Adler-32 of `raw`.
std::string zlibStored(std::string_view raw);

// CRC-32 as PNG, zlib's gzip and zip use it.
uint32_t crc32Of(std::string_view bytes);
// Adler-32, the check at the end of a zlib stream.
uint32_t adler32Of(std::string_view bytes);

}  // namespace morn::all
