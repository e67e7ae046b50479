// Naming, picture kinds, paths and the picture dictionary.
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "pict_archive.h"
#include "pict_dictionary.h"
#include "test_encoder.h"

namespace morn {
namespace {

TEST(PictArchive, FileModeOutputNames) {
    const std::pair<const char*, const char*> files[] = {
        {"pic.dat", "pic.jpg"},     {"pic", "pic.jpg"}, {"a.b.c", "a.b.jpg"},
        {"dir.old/pic", "dir.jpg"}, {"./pic", ".jpg"},  {"/x/y.z/w.q", "/x/y.z/w.jpg"},
    };
    for (const auto& [input, output] : files) EXPECT_EQ(fileOutputName(input, ".jpg"), output) << input;
}

TEST(PictArchive, DirectoryOperandToPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "pict.idx"},           {"data", "data/pict.idx"},
        {"data/", "data/pict.idx"}, {"data\\", "data\\pict.idx"},
        {"D:", "D:/pict.idx"},
    };
    for (const auto& [dir, index] : cases) {
        PictArchive archive;
        ASSERT_TRUE(dataSetPath(archive, dir));
        EXPECT_EQ(archive.indexPath, index);
        EXPECT_EQ(archive.dataPath.substr(0, archive.dataPath.size() - 3) + "idx", index);
    }
    PictArchive archive;
    EXPECT_FALSE(dataSetPath(archive, nullptr));
}

TEST(PictDictionary, LandmarksOfTheTable) {
    static_assert(kPictDictionaryLength == 1480);
    const std::pair<int, std::vector<uint8_t>> landmarks[] = {
        {0x000, {0x01, 0x00, 0x00, 0x00, 0x94}},        // EMF header record
        {0x028, {0x20, 0x45, 0x4D, 0x46}},              // " EMF"
        {0x194, {0x47, 0x44, 0x49, 0x43}},              // "GDIC"
        {0x330, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}},  // JPEG SOI, APP0
        {0x500, {0xD7, 0xCD, 0xC6, 0x9A}},              // placeable metafile key
        {0x5B4, {'T', 'i', 'm', 'e', 's'}},
        {0x5C4, {0xE4, 0x5A, 0x04, 0x00}},  // the last four bytes
    };
    for (const auto& [offset, bytes] : landmarks) {
        for (size_t index = 0; index < bytes.size(); ++index) {
            EXPECT_EQ(pictDictionary[offset + index], bytes[index]) << std::hex << offset + index;
        }
    }
}

// Streams that open with a 12- or 14-byte match into the JPEG piece: the
// very bytes that mark a stored JPEG picture.
TEST(PictDictionary, JpegPrefixStreams) {
    std::vector<uint8_t> item = {0, 0, 12, 0, 0, 0, 0x95, 0x82, 0xE0};
    test::DecodeResult twelve = test::decodeItem(item, kPictureWindow);
    EXPECT_EQ(twelve.bytes,
              (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01}));

    item = {0, 0, 14, 0, 0, 0, 0x97, 0x82, 0xFF};
    test::DecodeResult fourteen = test::decodeItem(item, kPictureWindow);
    ASSERT_EQ(fourteen.bytes.size(), 14u);
    EXPECT_EQ(fourteen.bytes[12], 0x02);
    EXPECT_EQ(fourteen.bytes[13], 0x01);
}

TEST(PictDictionary, FirstMatchReachesDictionaryOrFill) {
    struct Case {
        int distance;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {1479 - 0x330, {0xFF, 0xD8, 0xFF}},  // position 0x330
        {1479, {0x01, 0x00, 0x00}},          // position 0, the first byte
        {0, {0x00, 0x00, 0x00}},             // position 1479, then the bytes just written
        {1480, {0x20, 0x01, 0x00}},          // position 4095, then wraps to 0
        {1490, {0x20, 0x20, 0x20}},          // position 4085: fill
        {4095, {0x20, 0x20, 0x20}},          // position 1480: fill
    };
    for (const Case& c : cases) {
        EncodedItem item = encodeTokens({matchToken(3, c.distance)}, 3);
        EXPECT_EQ(test::decodeItem(item.bytes, kPictureWindow).bytes, c.bytes) << c.distance;
    }
}

}  // namespace
}  // namespace morn
