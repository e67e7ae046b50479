// Thumbnails of JPEG pictures (thumbnail.h): sizes, colour spaces and
// damaged pictures.
#include <gtest/gtest.h>

#include "thumbnail.h"

#ifdef MORN_HAVE_LIBJPEG

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace morn::all {
namespace {

// A picture of `width` × `height` in `space` (RGB, grey or CMYK), a
// gradient so that it does not compress to nothing.
std::vector<uint8_t> makeJpeg(int width, int height, J_COLOR_SPACE space = JCS_RGB,
                              bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the process on a fatal error, which is acceptable only because the
    // input here is made to be valid.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    // With a null pointer to start from, libjpeg allocates the buffer itself. Pointer and length
    // are final only after jpeg_finish_compress, and the buffer remains the caller's to free.
    jpeg_mem_dest(&info, &bytes, &length);
    info.image_width = width;
    info.image_height = height;
    info.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    info.in_color_space = space;
    // Needs in_color_space to be set already, as it derives the file's colour space from it; it
    // must also come before jpeg_simple_progression, whose scans it would reset.
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        // The cast wraps at 256, so the gradient repeats along the row and shifts by one sample on
        // every line.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i + info.next_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied before the free: destroying the compressor does not release this buffer.
    std::vector<uint8_t> jpeg(bytes, bytes + length);
    std::free(bytes);
    return jpeg;
}

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
};

// Reads the header only, so it proves the size and the number of components, not that the pixels
// decode.
Decoded decode(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    Decoded decoded;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        decoded = {true, static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                   info.num_components};
    }
    jpeg_destroy_decompress(&info);
    return decoded;
}

Decoded thumbnailOf(const std::vector<uint8_t>& jpeg, int side = kThumbnailSide) {
    std::vector<uint8_t> thumbnail;
    std::string reason;
    EXPECT_TRUE(makeJpegThumbnail(jpeg.data(), jpeg.size(), side, thumbnail, reason)) << reason;
    // decode() must not see an empty buffer: its error handler would end the whole test run. The
    // default result has ok false, so the caller's checks fail instead.
    if (thumbnail.empty()) return {};
    return decode(thumbnail);
}

TEST(JpegThumbnail, FitsTheSquareAndKeepsTheAspect) {
    struct Case {
        int width, height;
        J_COLOR_SPACE space;
        bool progressive;
        // Worked for a side of 240, where the decoder's scale must leave at least 120: 1000 at 1/8
        // gives 125 and is kept. 241 gives 31 at 1/8 and 61 at 1/4, both too small, so 1/2 is
        // taken: 121 by 9. 3000 by 10 becomes 375 by 2 and is then averaged down to 240 by 1. CMYK
        // expects 3 components, as its thumbnail is written as RGB.
        int expectedWidth, expectedHeight, components;
    };
    // The decoder's own scaling keeps at least half the side; only what is
    // still too large is averaged down.
    const Case cases[] = {
        {1000, 600, JCS_RGB, false, 125, 75, 3},         {600, 1000, JCS_RGB, true, 75, 125, 3},
        {2000, 1999, JCS_GRAYSCALE, false, 240, 240, 1},  // 1/8 keeps 250: averaged down the rest
        {3000, 10, JCS_RGB, false, 240, 1, 3},           {500, 300, JCS_CMYK, false, 125, 75, 3},
        {100, 60, JCS_RGB, false, 100, 60, 3},  // small pictures keep their size
        {240, 17, JCS_RGB, false, 240, 17, 3},           {241, 17, JCS_RGB, false, 121, 9, 3},
        {1, 1, JCS_GRAYSCALE, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Decoded small = thumbnailOf(makeJpeg(c.width, c.height, c.space, c.progressive));
        EXPECT_TRUE(small.ok) << c.width << "x" << c.height;
        EXPECT_EQ(small.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(small.height, c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(small.components, c.components) << c.width << "x" << c.height;
    }
}

// Patches the first SOF0 marker's height and width.
std::vector<uint8_t> withSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    // Starts after the two bytes of the start marker; the bound keeps the last byte written, at +
    // 8, inside the picture. Only a baseline frame is found, so a progressive picture would come
    // back unchanged.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            // The height comes before the width, each high byte first: 300 is stored as 01 2C.
            jpeg[at + 5] = height >> 8, jpeg[at + 6] = height & 0xFF;
            jpeg[at + 7] = width >> 8, jpeg[at + 8] = width & 0xFF;
            break;
        }
    }
    return jpeg;
}

TEST(JpegThumbnail, RefusesDamagedPicturesWithAReason) {
    const std::vector<uint8_t> good = makeJpeg(400, 300);
    std::vector<uint8_t> garbage(good.begin(), good.end());
    // The first 200 bytes stay intact, so the damage begins only beyond them.
    for (size_t i = 200; i < garbage.size(); i += 3) garbage[i] = 0xFF;
    struct Case {
        const char* what;
        // The two oversized cases meet different limits: 60000 exceeds the longest side allowed,
        // 30000, while 20000 by 20000 passes that check but has 400 million pixels against a limit
        // of 100 million.
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut short in the picture", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"too wide", withSize(good, 60000, 10)},
        {"too many pixels", withSize(good, 20000, 20000)},
        {"no width", withSize(good, 0, 300)},
        {"markers in the data", garbage},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> thumbnail;
        std::string reason;
        EXPECT_FALSE(makeJpegThumbnail(c.bytes.data(), c.bytes.size(), kThumbnailSide, thumbnail, reason))
            << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
    // Cut anywhere, never a crash.
    for (size_t length = 0; length < good.size(); length += 61) {
        std::vector<uint8_t> thumbnail;
        std::string reason;
        // The result is ignored on purpose; what counts is that every call returns, including the
        // one with length 0.
        makeJpegThumbnail(good.data(), length, kThumbnailSide, thumbnail, reason);
    }
}

}  // namespace
}  // namespace morn::all

#endif
