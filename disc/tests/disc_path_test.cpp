// Which arguments name a place inside a disc image: only those that name
// nothing themselves, at the first ':' after an existing file that is no
// directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "disc_path.h"
#include "temp_dir.h"

namespace morn {
namespace {

// Builds real entries in a scratch directory and runs isDiscPath over a table of arguments. Both
// output parts are checked for refused arguments too, so a refusal must leave them empty.
TEST(DiscPathTest, SplitsOnlyWhatNamesNothingAfterAFile) {
    test::TempDir work;
    test::writeBytes(work.file("disc.iso"), std::string("image"));
    // With both "a:b" and "a" present, "a:b" must stay whole because it names a file, while "a:c"
    // names nothing and splits after "a".
    test::writeBytes(work.file("a:b"), std::string("a file whose name holds a colon"));
    test::writeBytes(work.file("a"), std::string("and a file named like its first half"));
    std::filesystem::create_directory(work.file("dir"));
    // The first colon of "c:d/disc.iso:DATA" follows "c", which does not exist, so the split must
    // come at the second colon.
    std::filesystem::create_directory(work.file("c:d"));
    test::writeBytes(work.file("c:d/disc.iso"), std::string("image"));
    ::mkfifo(work.file("fifo").c_str(), 0644);

    struct Case {
        std::string argument;
        bool onDisc;
        std::string image;
        std::string inside;
    };
    const std::string top = work.path() + "/";
    // The null device and the fifo exist and are no directories, yet both are expected to be
    // refused.
    const Case cases[] = {
        {top + "disc.iso:DATA/PICT", true, top + "disc.iso", "DATA/PICT"},
        {top + "disc.iso:", true, top + "disc.iso", ""},
        {top + "disc.iso:a:b", true, top + "disc.iso", "a:b"},
        {top + "c:d/disc.iso:DATA", true, top + "c:d/disc.iso", "DATA"},
        {"/dev/null:DATA", false, "", ""},
        {top + "a:b", false, "", ""},
        {top + "a:c", true, top + "a", "c"},
        {top + "disc.iso", false, "", ""},
        {top + "dir:DATA", false, "", ""},
        {top + "fifo:DATA", false, "", ""},
        {top + "missing.iso:DATA", false, "", ""},
        {":DATA", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Fresh for each case, so that parts set by an earlier case cannot show up in a refused
        // one.
        DiscPath where;
        EXPECT_EQ(isDiscPath(c.argument, where), c.onDisc);
        EXPECT_EQ(where.image, c.image);
        EXPECT_EQ(where.inside, c.inside);
    }
}

}  // namespace
}  // namespace morn
