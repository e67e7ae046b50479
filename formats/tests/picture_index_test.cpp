// The picture index and the item locations: records read by position from
// a region, counts, names and picture kinds.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "file_io.h"
#include "item_locations.h"
#include "picture_index.h"

namespace morn {
namespace {

// Puts the bytes in an anonymous in-memory file, which vanishes once its last descriptor closes. A
// failed creation or a short write yields a closed descriptor, so callers assert isOpen() before
// reading.
FileDescriptor fileHolding(const std::vector<uint8_t>& bytes) {
    FileDescriptor file(memfd_create("morn-formats-test", 0));
    if (!bytes.empty() &&
        ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        file.reset();
    return file;
}

TEST(PictureIndex, RecordsByPositionInARegion) {
    // 5 bytes of something else, then an index of two records and a short one.
    std::vector<uint8_t> bytes = {9, 9, 9, 9, 9, 'h', 'e', 'a', 'd', 'e', 'r', '!', '!'};
    // Fields are little-endian, 12 bytes a record: 0A 00 01 00 is the number 0x0001000A, then come
    // offset 0x10 and size 0x120. The trailing 1, 2, 3 begin a third record that is cut off.
    const std::vector<uint8_t> records = {0x0A, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20,
                                          0x01, 0x00, 0x00, 0xEF, 0xCD, 0xAB, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 1,    2,    3};
    bytes.insert(bytes.end(), records.begin(), records.end());
    FileDescriptor file = fileHolding(bytes);
    ASSERT_TRUE(file.isOpen());
    // The length leaves out the 5 leading bytes: 8 of header and 27 of records make 35, and (35 -
    // 8) / 12 gives 2 whole records.
    const uint64_t indexLength = bytes.size() - 5;
    const FileRegion index{file.get(), 5, indexLength};
    EXPECT_EQ(pictureRecordCount(indexLength), 2u);

    PictureRecord record;
    ASSERT_TRUE(readPictureRecord(index, 0, record));
    EXPECT_EQ(record.dataOffset, 0x10u);
    EXPECT_EQ(record.storedSize, 0x120u);
    // The item position is dataOffset plus 8: 0x10 becomes 0x18.
    EXPECT_EQ(record.itemPosition(), 0x18u);
    EXPECT_EQ(pictureFileName(record, ".jpg"), "0001000a.jpg");
    ASSERT_TRUE(readPictureRecord(index, 1, record));
    EXPECT_EQ(record.itemPosition(), uint64_t{0xFFFFFFFF} + 8);  // no wrap at 32 bits
    EXPECT_EQ(pictureFileName(record, ".emf"), "ffabcdef.emf");
    EXPECT_FALSE(readPictureRecord(index, 2, record));                          // the short one is no record
    // 20 bytes hold the header and record 0 only. Record 1 is in the file, but would end at byte
    // 32 of the region.
    EXPECT_FALSE(readPictureRecord(FileRegion{file.get(), 5, 20}, 1, record));  // past the region's end
    // A length below the 8-byte header must give zero; an unguarded unsigned subtraction would
    // wrap to a huge count.
    EXPECT_EQ(pictureRecordCount(7), 0u);
    EXPECT_EQ(pictureRecordCount(8 + 11), 0u);
}

TEST(PictureIndex, PictureKindFromTheFirstStreamBytes) {
    struct Case {
        uint8_t first, second;
        int available;
        const char* extension;
    };
    // Only 0x95 or 0x97 followed by 0x82 gives .jpg. The last two rows hold that pair but declare
    // fewer than two bytes available, so the answer must be .emf.
    const Case cases[] = {
        {0x95, 0x82, 2, ".jpg"}, {0x97, 0x82, 2, ".jpg"}, {0x95, 0x83, 2, ".emf"}, {0x96, 0x82, 2, ".emf"},
        {0x97, 0x83, 2, ".emf"}, {0x95, 0x82, 1, ".emf"}, {0x95, 0x82, 0, ".emf"},
    };
    for (const Case& c : cases) {
        const uint8_t stream[2] = {c.first, c.second};
        // The casts print the bytes as numbers; a uint8_t would be streamed as a character.
        EXPECT_STREQ(pictureExtension(stream, c.available), c.extension)
            << std::hex << int(c.first) << " " << int(c.second) << " of " << c.available;
    }
}

TEST(ItemLocations, BigEndianRecordsOfSixteenBytes) {
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x30, 7,    7,    7, 7, 7, 7,
                                  7,    7,    0xFF, 0xFF, 0xFF, 0xF0, 0x80, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                                  0,    0,    0,    0,    1,    2,    3,    4,    5,    6,    7, 8};
    FileDescriptor file = fileHolding(bytes);
    ASSERT_TRUE(file.isOpen());
    const FileRegion locations = fileToItsEnd(file.get());
    // There is no header here: 40 bytes are two records of 16 and 8 left over.
    EXPECT_EQ(itemLocationCount(bytes.size()), 2u);
    ItemLocation location;
    ASSERT_TRUE(readItemLocation(locations, 0, location));
    EXPECT_EQ(location.itemOffset, 0x102u);
    EXPECT_EQ(location.storedSize, 0x30u);
    ASSERT_TRUE(readItemLocation(locations, 1, location));
    EXPECT_EQ(location.itemOffset, 0xFFFFFFF0u);
    // The top bit is set, so this fails if the size passes through a signed 32-bit value and is
    // widened.
    EXPECT_EQ(location.storedSize, 0x80000001u);
    EXPECT_FALSE(readItemLocation(locations, 2, location));  // a short last record is no item
    // Cut to 32 bits, this index would be 0 and wrongly find the first record.
    EXPECT_FALSE(readItemLocation(locations, uint64_t{1} << 40, location));
}

}  // namespace
}  // namespace morn
