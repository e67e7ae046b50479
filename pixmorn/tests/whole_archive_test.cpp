// pixmorn over a whole archive, which it decodes on every core the machine
// has: every picture written and named in order, and damaged archives
// ending the run quietly after what could be read. tools/test.sh runs these
// under ThreadSanitizer too (the label "threads").
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archive_writer.h"
#include "pixmorn_test_support.h"
#include "text_bytes.h"

namespace morn {
namespace {

using test::bytesOf;
using test::encode;
using test::pictureContent;
using test::pictureName;
using test::PixmornTest;
using test::prefix;

TEST_F(PixmornTest, WholeArchiveWritesEveryPicture) {
    test::ProgramRun run = pixmorn({"-p", "../arc"});
    std::string names;
    for (int n = 0; n < 8; ++n) names += pictureName(n) + "\n";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, names);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(output(pictureName(n)), pictureContent(n)) << n;
}

TEST_F(PixmornTest, DamagedArchivesEndTheRunQuietly) {
    struct Case {
        const char* name;
        std::function<void(PictArchiveWriter&)> build;
        std::string indexTail;
        std::vector<std::string> written;
    };
    Bytes good = encode(pictureContent(0));
    Bytes negative = good;
    negative[5] = 0x80;  // decoded length reads as negative
    const Case cases[] = {
        {"trailing partial record",
         [&](PictArchiveWriter& a) { a.add(0x100, good); },
         "12345678901",
         {pictureName(0)}},
        {"negative decoded length",
         [&](PictArchiveWriter& a) {
             a.add(0x101, negative);
             a.add(0x102, good);
         },
         "",
         {}},
        {"item below the header size",
         [&](PictArchiveWriter& a) {
             a.add(0x101, prefix(good, 5));
             a.add(0x102, good);
         },
         "",
         {}},
        {"offset past the data file",
         [&](PictArchiveWriter& a) { a.addRecord(0x101, 0xFFFFFFFF, 100); },
         "",
         {}},
        {"bare header decodes to nothing",
         [&](PictArchiveWriter& a) { a.add(0x100, prefix(good, 6)); },
         "",
         {pictureName(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ + "/bad");
        for (const auto& entry : std::filesystem::directory_iterator(run_)) std::filesystem::remove(entry);
        PictArchiveWriter archive;
        c.build(archive);
        writeArchive(archive, "bad", bytesOf(c.indexTail));
        test::ProgramRun run = pixmorn({"-p", "../bad"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::string names;
        for (const std::string& name : c.written) names += name + "\n";
        EXPECT_EQ(run.out, names);
    }
}

}  // namespace
}  // namespace morn
