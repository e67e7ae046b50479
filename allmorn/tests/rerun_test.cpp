// A rescue into an OUTDIR that holds an earlier one: the earlier files that
// this run does not write go, and nothing else does, whatever the list of
// the earlier run says; the earlier rescue of another source only when
// --replace is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "file_io.h"
#include "temp_dir.h"
#include "written_files.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

std::map<std::string, std::string> withoutReport(std::map<std::string, std::string> tree) {
    tree.erase("report.txt");
    return tree;
}

// Disc 2 of a set into the OUTDIR of disc 1 would remove disc 1's files:
// it is refused, with nothing lost, and --replace replaces it. A rerun of
// disc 2 then goes on without it.
TEST(Rerun, AnotherDiscIsRefusedAndReplacesTheEarlierRescueOnlyWhenAsked) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("first"));
    test::writeItemArchive(scratch.file("second/TEXT"), {"<TITLE>一</TITLE>", "<TITLE>二</TITLE>"});
    ASSERT_EQ(runAllmorn({scratch.file("first"), scratch.file("out")}).status, 2);
    writeBytes(scratch.file("out/notes.txt"), "mine");
    writeBytes(scratch.file("out/pictures/DATA/PICT/mine.txt"), "mine too");
    const std::map<std::string, std::string> first = readTree(scratch.file("out"));

    ProgramRun refused = runAllmorn({scratch.file("second"), scratch.file("out")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "allmorn: OUTDIR " + scratch.file("out") +
                               " holds the rescue of another source (" + scratch.file("first") +
                               "); give --replace to replace it, or another OUTDIR\n");
    EXPECT_EQ(readTree(scratch.file("out")), first);
    // The same disc from elsewhere, a copy with its names in other cases, is
    // the same source.
    fs::copy(scratch.file("first"), scratch.file("copy"), fs::copy_options::recursive);
    fs::rename(scratch.file("copy/DATA/TEXT/item.dat"), scratch.file("copy/DATA/TEXT/ITEM.DAT"));
    EXPECT_EQ(runAllmorn({scratch.file("copy"), scratch.file("out")}).status, 2);
    EXPECT_EQ(withoutReport(readTree(scratch.file("out"))), withoutReport(first));

    ProgramRun run = runAllmorn({"--replace", scratch.file("second"), scratch.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        readBytes(scratch.file("out/report.txt"))
            .find("  replaced the rescue of " + scratch.file("copy") + " that OUTDIR held (--replace)\n"),
        std::string::npos);
    ASSERT_EQ(runAllmorn({scratch.file("second"), scratch.file("fresh")}).status, 0);
    std::map<std::string, std::string> expected = withoutReport(readTree(scratch.file("fresh")));
    expected["notes.txt"] = "mine";
    expected["pictures/"] = "";
    expected["pictures/DATA/"] = "";
    expected["pictures/DATA/PICT/"] = "";
    expected["pictures/DATA/PICT/mine.txt"] = "mine too";
    EXPECT_EQ(withoutReport(readTree(scratch.file("out"))), expected);
    EXPECT_NE(
        readBytes(scratch.file("out/report.txt")).find("that the earlier rescue in this directory wrote"),
        std::string::npos);

    // Once more: nothing left to remove, the same tree.
    ASSERT_EQ(runAllmorn({scratch.file("second"), scratch.file("out")}).status, 0);
    EXPECT_EQ(withoutReport(readTree(scratch.file("out"))), expected);
}

// The list is read from OUTDIR, where anyone may have changed it: no entry
// leads outside, through a link, or to anything but a regular file.
TEST(Rerun, TheEarlierListCannotLeadAnywhereElse) {
    TempDir scratch;
    const std::string out = scratch.file("out");
    fs::create_directories(out + "/kept/dir");
    fs::create_directories(scratch.file("outside"));
    writeBytes(scratch.file("outside/victim"), "x");
    writeBytes(scratch.file("victim"), "x");
    fs::create_symlink(scratch.file("outside"), out + "/link");
    fs::create_symlink(scratch.file("victim"), out + "/kept/to-victim");
    writeBytes(out + "/kept/old", "old");
    writeBytes(out + "/kept/new", "new");

    const std::vector<std::string> earlier = {"../victim",   "/" + scratch.file("victim"),
                                              "link/victim", "kept/to-victim",
                                              "kept/dir",    "kept/./old",
                                              "kept//old",   "",
                                              "kept/old",    "KEPT/NEW"};
    FileDescriptor root(::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EarlierFilesRemoved removal = removeFilesNoLongerWritten(root.get(), earlier, {"kept/new"}, {});
    EXPECT_EQ(removal.removed, 1u);
    EXPECT_FALSE(fs::exists(out + "/kept/old"));
    EXPECT_EQ(readBytes(out + "/kept/new"), "new");  // the same file on a file system that ignores case
    EXPECT_TRUE(fs::is_symlink(out + "/kept/to-victim"));
    EXPECT_TRUE(fs::is_directory(out + "/kept/dir"));
    EXPECT_EQ(readBytes(scratch.file("outside/victim")), "x");
    EXPECT_EQ(readBytes(scratch.file("victim")), "x");
}

TEST(Rerun, TheListKeepsNamesOfAnyBytes) {
    TempDir scratch;
    FileDescriptor root(::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::vector<std::string> paths = {"a/b c", "line\nbreak", "back\\slash\\n", "日本/語"};
    IoError error;
    ASSERT_TRUE(writeWrittenList(root.get(), paths, error)) << error.message();
    EXPECT_EQ(readWrittenList(root.get()), paths);
    // With the record of its source, the paths are the same.
    ASSERT_TRUE(writeWrittenList(root.get(), paths, error, "0123456789abcdef")) << error.message();
    std::string source;
    EXPECT_EQ(readWrittenList(root.get(), &source), paths);
    EXPECT_EQ(source, "0123456789abcdef");
    // A file of that name that is not such a list is no list.
    writeBytes(scratch.file(kWrittenListName), "index.html\n");
    EXPECT_TRUE(readWrittenList(root.get()).empty());
}

}  // namespace
}  // namespace morn::all
