// boxmorn where users write: a USB stick's case-insensitive exFAT, a disk
// that is nearly full, and a run interrupted half way through a stream.
#include <signal.h>

#include "compound_file.h"
#include "compound_file_builder.h"
#include "frozen_run.h"
#include "run_program.h"
#include "scratch_mount.h"
#include "test_support.h"
#include "text_bytes.h"

namespace morn::box {

namespace {

namespace fs = std::filesystem;

using test::bytesOf;

// Names that differ only in case are one name to exFAT, as to the compound
// file format: every stream keeps a file of its own, and the tree is the
// same as on a file system that keeps case apart. So is a stream named like
// a temporary file, which a later run must not take for a leftover.
TEST_F(ScratchDir, NamesDifferingOnlyInCaseKeepEveryStreamOnExfat) {
    test::ScratchMount stick = test::ScratchMount::exfat(16 << 20);
    if (!stick.mounted()) GTEST_SKIP() << stick.skipReason();
    CfbBuilder builder;
    const uint32_t sub = builder.add(u"Sub", kTypeStorage);
    const uint32_t upperSub = builder.add(u"SUB", kTypeStorage);
    builder.setChildren(0,
                        {builder.addStream(u"Data", bytesOf("1")), builder.addStream(u"DATA", bytesOf("2")),
                         builder.addStream(u"data", bytesOf("3")), sub, upperSub,
                         builder.addStream(u".BOXMORN-1-1.TMP", bytesOf("7"))});
    builder.setChildren(sub, {builder.addStream(u"x", bytesOf("4"))});
    builder.setChildren(upperSub,
                        {builder.addStream(u"x", bytesOf("5")), builder.addStream(u"X", bytesOf("6"))});
    writeFile("c.cfb", builder.build());
    const std::map<std::string, std::string> expected = {
        {"c/", ""},         {"c/Data~2", "1"}, {"c/DATA~3", "2"},
        {"c/data", "3"},    {"c/Sub/", ""},    {"c/Sub/x~2", "4"},
        {"c/Sub/x~3", "5"}, {"c/Sub/X", "6"},  {"c/.BOXMORN-1-1.TMP~2", "7"}};
    for (const std::string& output : {path("case-sensitive"), stick.path()}) {
        SCOPED_TRACE(output);
        test::ProgramRun result = test::runProgram(BOXMORN_BINARY, {"c.cfb", "-o", output}, root.string());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, "");
        EXPECT_EQ(test::readTree(output), expected);
    }
}

// Exporting again needs room for a stream's new file beside its old one;
// where a fresh export just fits, the old file makes that room, and every
// stream comes out new.
TEST_F(ScratchDir, ExportAgainFitsWhereAFreshExportFits) {
    test::ScratchMount disk = test::ScratchMount::tmpfs(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
    for (uint8_t round : {1, 2}) {
        CfbBuilder builder;
        std::vector<uint32_t> streams;
        for (char16_t name : std::u16string(u"abcd"))
            streams.push_back(builder.addStream(std::u16string(1, name), patternBytes(420 << 10, round)));
        builder.setChildren(0, streams);
        fs::create_directories(path(std::to_string(round)));
        writeFile(std::to_string(round) + "/t.cfb", builder.build());
    }
    for (const char* round : {"1", "2"}) {
        SCOPED_TRACE(round);
        test::ProgramRun result = test::runProgram(
            BOXMORN_BINARY, {std::string(round) + "/t.cfb", "-o", disk.path()}, root.string());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const char* stream : {"/t/a", "/t/b", "/t/c", "/t/d"})
            EXPECT_EQ(test::readBytes(disk.path() + stream),
                      test::textOf(patternBytes(420 << 10, round[0] - '0')));
        EXPECT_EQ(test::temporariesBelow(disk.path(), "boxmorn"), std::vector<std::string>());
    }
}

// Interrupted in the middle of a stream: SIGINT and SIGTERM leave no
// temporary file and end the program as the signal does, and an earlier
// file of the name stays whole. SIGKILL cannot be caught: its leftover goes
// with the next run.
TEST_F(ScratchDir, InterruptedExportLeavesNothingBehind) {
    const std::vector<uint8_t> big = patternBytes(48 << 20, 3);
    CfbBuilder builder;
    builder.setChildren(0, {builder.addStream(u"small", bytesOf("s")), builder.addStream(u"big", big)});
    writeFile("i.cfb", builder.build());
    fs::create_directories(path("old/i"));
    writeFile("old/i/big", bytesOf("the earlier export"));
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        test::FrozenRun run(BOXMORN_BINARY, {"i.cfb", "-o", "old"}, root.string());
        std::string temporary;
        ASSERT_TRUE(run.freezeWhenFileGrows(path("old/i"), ".boxmorn-", 1 << 20, big.size(), temporary,
                                            [&] { writeFile("old/i/big", bytesOf("the earlier export")); }));
        EXPECT_EQ(run.endWith(signalNumber).signal, signalNumber);
        EXPECT_EQ(test::temporariesBelow(path("old"), "boxmorn"), std::vector<std::string>());
        EXPECT_EQ(test::readBytes(path("old/i/big")), "the earlier export");
    }

    test::FrozenRun killed(BOXMORN_BINARY, {"i.cfb", "-o", "new"}, root.string());
    std::string leftover;
    ASSERT_TRUE(killed.freezeWhenFileGrows(path("new/i"), ".boxmorn-", 1 << 20, big.size(), leftover,
                                           [&] { fs::remove_all(path("new")); }));
    EXPECT_EQ(killed.endWith(SIGKILL).signal, SIGKILL);
    EXPECT_TRUE(fs::exists(path("new/i/" + leftover)));
    test::ProgramRun again = test::runProgram(BOXMORN_BINARY, {"i.cfb", "-o", "new"}, root.string());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(test::temporariesBelow(path("new"), "boxmorn"), std::vector<std::string>());
    EXPECT_EQ(test::readBytes(path("new/i/big")), test::textOf(big));
}

}  // namespace

}  // namespace morn::box
