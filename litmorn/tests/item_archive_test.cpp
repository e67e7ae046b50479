// The item archive on its own: finding items through their location
// records, and every way a selection fails without spoiling the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "item_archive.h"
#include "litmorn_test_support.h"
#include "output_buffer.h"
#include "text_dictionary.h"
#include "text_output.h"

namespace morn {
namespace {

// An open archive with a decoder set up as litmorn sets it up, printing
// into a scratch file.
class OpenArchive {
public:
    explicit OpenArchive(const std::string& dir) : decoder_(std::make_unique<Decoder>()) {
        opened = itemOpen(archive, (dir + "/item.dat").c_str(), (dir + "/itemloc.dat").c_str());
        decoder_->settings = DecoderSettings{kTextWindow, textSink(text_), nullptr};
    }
    ~OpenArchive() { console_.close(); }

    int32_t select(int32_t n) { return itemSelect(archive, decoder_->reader, n); }

    // Decodes the selected item; its printed line, or "failed: " and the
    // line when its stream ended early.
    std::string decodeSelected(int32_t decodedLength) {
        hufInitTree(decoder_->tree);
        int result = hufDecode(*decoder_, decodedLength);
        // As litmorn's step does after every item.
        if (decoder_->reader.cutShort) itemCutShort(archive);
        textEndItem(text_);
        console_.flush();
        std::ifstream lines(linesPath_, std::ios::binary);
        lines.seekg(static_cast<std::streamoff>(linesRead_));
        std::string printed((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
        linesRead_ += printed.size();
        return (result < 0 ? "failed: " : "") + printed;
    }

    std::string selectAndDecode(int32_t n) {
        int32_t decodedLength = select(n);
        return decodedLength < 0 ? "not selected" : decodeSelected(decodedLength);
    }

    ItemArchive archive;
    bool opened;

private:
    test::TempDir scratch_;
    std::string linesPath_ = scratch_.file("lines");
    OutputBuffer console_{::open(linesPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    size_t linesRead_ = 0;
    TextOutput text_{&console_, 0};
    std::unique_ptr<Decoder> decoder_;
};

TEST(ItemArchive, OpenNeedsBothFiles) {
    test::TempDir dir;
    test::writeBytes(dir.file("itemloc.dat"), "");
    ItemArchive archive;
    EXPECT_FALSE(itemOpen(archive, dir.file("item.dat").c_str(), dir.file("itemloc.dat").c_str()));
    EXPECT_FALSE(archive.locationFile.isOpen());
    EXPECT_FALSE(archive.itemDataFile.isOpen());
    EXPECT_FALSE(itemOpen(archive, dir.path().c_str(), dir.file("itemloc.dat").c_str()));
    EXPECT_FALSE(archive.locationFile.isOpen());
}

TEST(ItemArchive, EmptyLocationFileHasNoItems) {
    test::TempDir dir;
    test::writeArchive(dir.path(), {});
    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    EXPECT_EQ(open.select(0), -1);
}

TEST(ItemArchive, ItemsSelectInAnyOrder) {
    test::TempDir dir;
    test::writeArchive(dir.path(),
                       {test::encodeText("zero"), test::encodeText("one"), test::encodeText("two")});
    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    EXPECT_EQ(open.selectAndDecode(2), "two\n");
    EXPECT_EQ(open.selectAndDecode(0), "zero\n");
    EXPECT_EQ(open.selectAndDecode(2), "two\n");
    EXPECT_EQ(open.selectAndDecode(1), "one\n");
}

// Every bad record fails alone: the good item after it still decodes.
TEST(ItemArchive, BadRecordsFailAndLeaveTheArchiveUsable) {
    test::TempDir dir;
    Bytes good = test::encodeText("good");
    Bytes negativeLength = {0, 0, 0x00, 0x00, 0x00, 0x80, 0xFF};
    uint32_t goodSize = static_cast<uint32_t>(good.size());
    uint32_t dataSize = goodSize + static_cast<uint32_t>(negativeLength.size());
    ItemArchiveWriter archive;
    archive.add(good);
    archive.addData(negativeLength);
    archive.addRecord(dataSize, 7);                        // 1: offset at the end
    archive.addRecord(0xFFFFFFF0, 7);                      // 2: offset far past the end
    archive.addRecord(0, 5);                               // 3: header incomplete
    archive.addRecord(0, 0);                               // 4: nothing stored
    archive.addRecord(goodSize, 7);                        // 5: decoded length 2^31
    archive.addRecord(goodSize, 600);                      // 6: first block cut short
    ASSERT_TRUE(archive.write(dir.path(), Bytes(10, 0)));  // 7: partial record

    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    const int32_t badItems[] = {1, 2, 3, 4, 5, 6, 7, 8, 134217728, 2147483647, -1};
    for (int32_t n : badItems) {
        EXPECT_EQ(open.select(n), -1) << "item " << n;
        EXPECT_EQ(open.selectAndDecode(0), "good\n") << "after item " << n;
    }
}

// A bare 6-byte header is an item with an empty stream; the bytes that
// follow it in the file belong to another item and are never read for it.
TEST(ItemArchive, BareHeaderDecodesToAnEmptyLine) {
    test::TempDir dir;
    Bytes hello = test::encodeText("HELLO");
    Bytes empty = {0, 0, 0, 0, 0, 0};
    Bytes claimsFive = {0, 0, 5, 0, 0, 0};
    ItemArchiveWriter archive;
    archive.add(empty);
    archive.addData(hello);
    archive.addRecord(static_cast<uint32_t>(6 + hello.size()), 6);
    archive.addData(claimsFive);
    archive.addData(Bytes(hello.begin() + 6, hello.end()));
    ASSERT_TRUE(archive.write(dir.path()));

    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    EXPECT_EQ(open.select(0), 0);
    EXPECT_EQ(open.decodeSelected(0), "\n");
    EXPECT_EQ(open.select(1), 5);
    EXPECT_EQ(open.decodeSelected(5), "failed: \n");
    EXPECT_TRUE(open.archive.itemDataFile.isOpen());
}

TEST(ItemArchive, OffsetsPast2GiBAreReached) {
    test::TempDir dir;
    const uint32_t farOffset = 0x80000010;
    Bytes item = test::encodeText("far away");
    int data = ::open(dir.file("item.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(data, 0);
    bool written = ::pwrite(data, item.data(), item.size(), farOffset) == static_cast<ssize_t>(item.size());
    ::close(data);
    if (!written) GTEST_SKIP() << "no sparse file of 2 GiB here";
    ItemArchiveWriter archive;
    archive.addRecord(farOffset, static_cast<uint32_t>(item.size()));
    test::writeBytes(dir.file("itemloc.dat"), archive.locationBytes());

    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    EXPECT_EQ(open.selectAndDecode(0), "far away\n");
}

// An item cut short by the end of "item.dat" prints what it had, closes the
// data file, and so no later item can be selected.
TEST(ItemArchive, ShortReadInsideAnItemEndsTheArchive) {
    test::TempDir dir;
    std::string longText = test::unrepeatingText(2000);
    Bytes longItem = test::encodeText(longText);
    ASSERT_GT(longItem.size(), 1000u);
    Bytes first = test::encodeText("first");
    ItemArchiveWriter archive;
    archive.add(first);
    archive.addRecord(static_cast<uint32_t>(first.size()), static_cast<uint32_t>(longItem.size()));
    archive.addData(Bytes(longItem.begin(), longItem.begin() + 700));
    ASSERT_TRUE(archive.write(dir.path()));

    OpenArchive open(dir.path());
    ASSERT_TRUE(open.opened);
    ASSERT_EQ(open.select(1), 2000);
    std::string printed = open.decodeSelected(2000);
    ASSERT_EQ(printed.rfind("failed: ", 0), 0u);
    std::string partial = printed.substr(8, printed.size() - 9);
    EXPECT_GT(partial.size(), 400u);
    EXPECT_EQ(longText.compare(0, partial.size(), partial), 0);
    EXPECT_FALSE(open.archive.itemDataFile.isOpen());
    EXPECT_EQ(open.select(0), -1);
}

}  // namespace
}  // namespace morn
