// The ZIM file's illustration and the PNG pieces it is written with,
// checked by Python's zlib rather than by the code under test: the
// checksums of known texts, zlib streams of stored blocks that inflate to
// their bytes at every block boundary, and an illustration whose chunks,
// checks and pixels a PNG reader accepts, byte for byte the one every ZIM
// file of allmorn has carried.
#include "png_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allmorn_test_support.h"
#include "temp_dir.h"

namespace morn::all {
namespace {

using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;

ProgramRun runPython(const char* script, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return test::runTool("/usr/bin/python3", all);
}

TEST(ZimIllustrationPng, ChecksumsOfKnownTexts) {
    const struct {
        std::string text;
        uint32_t crc32;
        uint32_t adler32;
    } cases[] = {
        {"", 0, 1},
        {"123456789", 0xCBF43926, 0x091E01DE},
        {"Wikipedia", 0xADAAC02E, 0x11E60398},
        {std::string("\0\xFF\x80", 3), 0x81DDA740, 0x02810180},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(crc32Of(example.text), example.crc32) << example.text;
        EXPECT_EQ(adler32Of(example.text), example.adler32) << example.text;
    }
}

// Nothing, one byte, one block full, one byte into a second block, and
// three blocks.
TEST(ZimIllustrationPng, StoredZlibStreamsInflateToTheirBytes) {
    TempDir scratch;
    std::vector<std::string> arguments;
    std::string expected;
    for (size_t length : {0u, 1u, 65535u, 65536u, 140000u}) {
        std::string raw(length, '\0');
        for (size_t i = 0; i < length; ++i) raw[i] = static_cast<char>(i * 7 % 251);
        const std::string name = "raw-" + std::to_string(length);
        writeBytes(scratch.file(name), raw);
        writeBytes(scratch.file(name + ".z"), zlibStored(raw));
        arguments.push_back(scratch.file(name));
        expected += std::to_string(length) + " same\n";
    }
    const ProgramRun check = runPython(R"(
import sys, zlib
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    inflated = zlib.decompress(open(path + '.z', 'rb').read())
    print(len(raw), 'same' if inflated == raw else 'differs')
)",
                                       arguments);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, expected);
}

TEST(ZimIllustrationPng, IllustrationIsAPngOfTheBookWithValidChunks) {
    const std::string png = zimIllustration();
    // The bytes every ZIM file has carried so far.
    EXPECT_EQ(png.size(), 9332u);
    EXPECT_EQ(crc32Of(png), 0x4938D329u);

    TempDir scratch;
    writeBytes(scratch.file("book.png"), png);
    // Every chunk with its CRC, the header, whether the rows inflate (zlib
    // checks the Adler-32) unfiltered, and some pixels: the corner, the
    // spine, the cover, the pages' edge, a title band, the far corner.
    const ProgramRun check = runPython(R"(
import struct, sys, zlib
png = open(sys.argv[1], 'rb').read()
print('signature', png[:8] == b'\x89PNG\r\n\x1a\n')
at, chunks = 8, {}
while at < len(png):
    length, = struct.unpack('>I', png[at:at + 4])
    kind, data = png[at + 4:at + 8], png[at + 8:at + 8 + length]
    crc, = struct.unpack('>I', png[at + 8 + length:at + 12 + length])
    print(kind.decode(), length, 'crc', 'good' if zlib.crc32(kind + data) == crc else 'bad')
    chunks[kind] = data
    at += 12 + length
width, height, depth, colour, method, filtering, interlace = struct.unpack('>IIBBBBB', chunks[b'IHDR'])
print(width, height, depth, colour, method, filtering, interlace)
rows = zlib.decompress(chunks[b'IDAT'])
stride = 1 + 4 * width
print('rows', len(rows) == height * stride, 'unfiltered', all(rows[y * stride] == 0 for y in range(height)))
for x, y in [(0, 0), (10, 20), (20, 20), (38, 20), (20, 15), (20, 31), (47, 47)]:
    print(x, y, rows[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x].hex())
)",
                                       {scratch.file("book.png")});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out,
              "signature True\n"
              "IHDR 13 crc good\n"
              "IDAT 9275 crc good\n"
              "IEND 0 crc good\n"
              "48 48 8 6 0 0 0\n"
              "rows True unfiltered True\n"
              "0 0 00000000\n"
              "10 20 6a040fff\n"
              "20 20 9b2226ff\n"
              "38 20 f8f4e8ff\n"
              "20 15 e9c46aff\n"
              "20 31 e9c46aff\n"
              "47 47 00000000\n");
}

}  // namespace
}  // namespace morn::all
