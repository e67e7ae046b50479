// allmorn where users write: a USB stick's case-insensitive exFAT, a disk
// that is nearly full, and a run interrupted half way through a stream.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "compound_file.h"
#include "compound_file_builder.h"
#include "frozen_run.h"
#include "scratch_mount.h"
#include "temp_dir.h"
#include "text_bytes.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::bytesOf;
using morn::test::FrozenRun;
using morn::test::readBytes;
using morn::test::ScratchMount;
using morn::test::TempDir;
using morn::test::temporariesBelow;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

// The files of `tree` below `top` whose names end in `suffix`.
std::map<std::string, std::string> filesUnder(const std::map<std::string, std::string>& tree,
                                              const std::string& top, const std::string& suffix) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : tree) {
        if (name.rfind(top, 0) == 0 && name.back() != '/' && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files[name] = bytes;
    }
    return files;
}

// Names that clash by case at every level, as in boxmorn's test, and a
// stream named like a temporary file, which a later run must not take for
// a leftover. Each stream holds `tag` and its number.
std::vector<uint8_t> clashingCompoundFile(const std::string& tag) {
    CfbBuilder builder;
    const uint32_t sub = builder.add(u"Sub", kTypeStorage);
    const uint32_t upperSub = builder.add(u"SUB", kTypeStorage);
    builder.setChildren(
        0, {builder.addStream(u"Data", bytesOf(tag + "1")), builder.addStream(u"DATA", bytesOf(tag + "2")),
            builder.addStream(u"data", bytesOf(tag + "3")), sub, upperSub,
            builder.addStream(u".ALLMORN-1-1.TMP", bytesOf(tag + "7"))});
    builder.setChildren(sub, {builder.addStream(u"x", bytesOf(tag + "4"))});
    builder.setChildren(
        upperSub, {builder.addStream(u"x", bytesOf(tag + "5")), builder.addStream(u"X", bytesOf(tag + "6"))});
    return builder.build();
}

// Two directories of the disc whose names differ only in case would be one
// directory on exFAT, and the later one's files would replace the earlier
// one's. Each keeps its own, and the tree is the same as on a file system
// that keeps case apart. The scan goes in byte order, so "BOX" comes first
// and keeps its name.
TEST(AllmornFileSystems, DirectoriesDifferingOnlyInCaseKeepEveryFileOnExfat) {
    ScratchMount stick = ScratchMount::exfat(16 << 20);
    if (!stick.mounted()) GTEST_SKIP() << stick.skipReason();
    TempDir scratch;
    for (const std::string box : {"Box", "BOX"}) {
        test::writeItemArchive(scratch.file("disc/" + box), {"the article of " + box});
        writeBytes(scratch.file("disc/" + box + "/c.cfb"), clashingCompoundFile(box + " "));
    }
    // Each stream of either file by its number. The name goes to the
    // element a plain copy would leave there, "data" and the storages'
    // shared "Sub"; the others take "~2", "~3" (export_plan.h).
    const std::vector<std::pair<std::string, char>> streams = {{"Data~2", '1'},
                                                               {"DATA~3", '2'},
                                                               {"data", '3'},
                                                               {"Sub/x~2", '4'},
                                                               {"Sub/x~3", '5'},
                                                               {"Sub/X", '6'},
                                                               {".ALLMORN-1-1.TMP~2", '7'}};
    std::map<std::string, std::string> expectedStreams;
    std::map<std::string, std::string> expectedArticles;
    for (const auto& [source, output] :
         {std::pair<std::string, std::string>{"BOX", "BOX"}, {"Box", "Box~2"}}) {
        for (const auto& [name, number] : streams)
            expectedStreams["storage/" + output + "/c.cfb/" + name] = source + " " + number;
        expectedArticles["articles/" + output + "/0.txt"] = "the article of " + source;
    }
    std::map<std::string, std::string> caseSensitive;
    for (const std::string& output : {scratch.file("case-sensitive"), stick.path()}) {
        SCOPED_TRACE(output);
        ProgramRun run = runAllmorn({scratch.file("disc"), output});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::map<std::string, std::string> tree = readTree(output);
        EXPECT_EQ(filesUnder(tree, "storage/", ""), expectedStreams);
        EXPECT_EQ(filesUnder(tree, "articles/", ".txt"), expectedArticles);
        if (caseSensitive.empty()) {
            caseSensitive = tree;
        } else {
            EXPECT_EQ(tree, caseSensitive);
        }
    }
}

// The bytes in use on the file system that holds `path`, in the whole
// blocks it counts.
uint64_t bytesInUse(const std::string& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) return 0;
    return static_cast<uint64_t>(status.f_blocks - status.f_bfree) * status.f_frsize;
}

// Exporting again needs room for each file's new copy beside its old one.
// Where a fresh export just fits, each old copy makes that room once its
// new one meets the full disk (a picture is decoded again), and the second
// export comes out as whole as the first.
//
// No slack at all: tmpfs counts whole pages, exactly, so every file of the
// second export meets the full disk. With several threads the room one
// file's old copy makes could go to a file another thread stages; every
// file staged gives up its old copy then, so that cannot starve anyone.
TEST(AllmornFileSystems, ExportAgainFitsWhereAFreshExportFits) {
    ScratchMount roomy = ScratchMount::tmpfs(16 << 20);
    if (!roomy.mounted()) GTEST_SKIP() << roomy.skipReason();
    TempDir scratch;
    const std::string disc = scratch.file("disc");
    test::makeSampleDisc(disc);
    // Without its damaged item, the last record of itemloc.dat, whose
    // failure would hide any other.
    fs::resize_file(disc + "/DATA/TEXT/itemloc.dat", fs::file_size(disc + "/DATA/TEXT/itemloc.dat") - 16);
    ProgramRun first = runAllmorn({"-j", "1", disc, roomy.file("out")});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::map<std::string, std::string> expected = readTree(roomy.file("out"));

    for (const char* threads : {"1", "4"}) {
        ScratchMount disk = ScratchMount::tmpfs(bytesInUse(roomy.path()));
        ASSERT_TRUE(disk.mounted()) << disk.skipReason();
        for (const char* round : {"fresh", "again", "and again"}) {
            SCOPED_TRACE(std::string(round) + " on " + threads + " threads");
            ProgramRun run = runAllmorn({"-j", threads, disc, disk.file("out")});
            EXPECT_EQ(run.status, 0) << run.err;
            // Temporary files left behind would be in the tree too.
            EXPECT_EQ(readTree(disk.file("out")), expected);
        }
    }
}

// Interrupted in the middle of a stream: SIGINT and SIGTERM leave no
// temporary file, the report says the run was interrupted, the program ends
// as the signal ends it, and an earlier file of the name stays whole. A
// rerun then gives what a clean run gives. SIGKILL cannot be caught: its
// leftover goes with the next run.
TEST(AllmornFileSystems, InterruptedExportLeavesNothingBehind) {
    TempDir scratch;
    const std::vector<uint8_t> big = patternBytes(48 << 20, 3);
    CfbBuilder builder;
    builder.setChildren(0, {builder.addStream(u"small", bytesOf("s")), builder.addStream(u"big", big)});
    fs::create_directories(scratch.file("disc"));
    writeBytes(scratch.file("disc/big.cfb"), builder.build());
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // An output of its own, so that a leftover of one signal's run
        // cannot be taken for the next run's temporary file.
        const std::string output = "old-" + std::to_string(signalNumber);
        const std::string streams = scratch.file(output + "/storage/big.cfb");
        fs::create_directories(streams);
        writeBytes(streams + "/big", "the earlier export");
        FrozenRun run(ALLMORN_PATH, {"disc", output}, scratch.path());
        std::string temporary;
        ASSERT_TRUE(run.freezeWhenFileGrows(streams, ".allmorn-", 1 << 20, big.size(), temporary,
                                            [&] { writeBytes(streams + "/big", "the earlier export"); }));
        EXPECT_EQ(run.endWith(signalNumber).signal, signalNumber);
        EXPECT_EQ(temporariesBelow(scratch.file(output), "allmorn"), std::vector<std::string>());
        EXPECT_EQ(readBytes(streams + "/big"), "the earlier export");
        EXPECT_NE(readBytes(scratch.file(output + "/report.txt")).find("The run was interrupted"),
                  std::string::npos);
    }
    ASSERT_EQ(morn::test::runProgram(ALLMORN_PATH, {"disc", "clean"}, scratch.path()).status, 0);
    const std::string interrupted = "old-" + std::to_string(SIGINT);
    ASSERT_EQ(morn::test::runProgram(ALLMORN_PATH, {"disc", interrupted}, scratch.path()).status, 0);
    EXPECT_EQ(readTree(scratch.file(interrupted)), readTree(scratch.file("clean")));

    FrozenRun killed(ALLMORN_PATH, {"disc", "new"}, scratch.path());
    std::string leftover;
    ASSERT_TRUE(killed.freezeWhenFileGrows(scratch.file("new/storage/big.cfb"), ".allmorn-", 1 << 20,
                                           big.size(), leftover,
                                           [&] { fs::remove_all(scratch.file("new")); }));
    EXPECT_EQ(killed.endWith(SIGKILL).signal, SIGKILL);
    EXPECT_TRUE(fs::exists(scratch.file("new/storage/big.cfb/" + leftover)));
    ProgramRun again = morn::test::runProgram(ALLMORN_PATH, {"disc", "new"}, scratch.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(temporariesBelow(scratch.file("new"), "allmorn"), std::vector<std::string>());
    EXPECT_EQ(readBytes(scratch.file("new/storage/big.cfb/big")), std::string(big.begin(), big.end()));
}

}  // namespace
}  // namespace morn::all
