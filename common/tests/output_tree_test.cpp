// The output tree's writer: links replaced, never followed; files whole or
// absent, moved over the old ones; failures that name what was being done.
#include "output_tree.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "scratch_mount.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

class OutputTreeTest : public testing::Test {
protected:
    void SetUp() override {
        IoError failure;
        root_ = openOutputRoot(output_.file("out"), failure).release();
        ASSERT_GE(root_, 0) << failure.message();
    }
    void TearDown() override { ::close(root_); }
    std::vector<std::string> entries(const std::string& directory) {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(output_.file(directory)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir output_;
    TempDir elsewhere_;
    int root_ = -1;
};

TEST_F(OutputTreeTest, LinkWhereADirectoryGoesIsReplacedNotFollowed) {
    fs::create_directory_symlink(elsewhere_.path(), output_.file("out/pictures"));
    IoError failure;
    int directory = openSubdirectory(root_, "pictures/a/b", failure).release();
    ASSERT_GE(directory, 0) << failure.message();
    ASSERT_TRUE(writeWholeFile(directory, "f", "bytes", failure));
    ::close(directory);
    EXPECT_FALSE(fs::is_symlink(output_.file("out/pictures")));
    EXPECT_EQ(readBytes(output_.file("out/pictures/a/b/f")), "bytes");
    EXPECT_TRUE(fs::is_empty(elsewhere_.path()));
}

// What holds for a file staged under a temporary name holds for one staged
// with no name, which takes a temporary name where its own is taken.
class StagingTest : public OutputTreeTest, public testing::WithParamInterface<Staging> {};

INSTANTIATE_TEST_SUITE_P(BothWays, StagingTest,
                         testing::Values(Staging::kTemporaryName, Staging::kUnnamedWherePossible),
                         [](const testing::TestParamInfo<Staging>& info) {
                             return info.param == Staging::kTemporaryName ? "TemporaryName" : "Unnamed";
                         });

TEST_P(StagingTest, LinkWhereAFileGoesIsReplacedNotWrittenThrough) {
    writeBytes(elsewhere_.file("victim"), "keep");
    fs::create_symlink(elsewhere_.file("victim"), output_.file("out/report.txt"));
    IoError failure;
    ASSERT_TRUE(writeWholeFile(root_, "report.txt", "new", failure, GetParam()));
    EXPECT_EQ(readBytes(elsewhere_.file("victim")), "keep");
    EXPECT_FALSE(fs::is_symlink(output_.file("out/report.txt")));
    EXPECT_EQ(readBytes(output_.file("out/report.txt")), "new");
}

TEST_P(StagingTest, FileAppearsOnlyWhenMovedIntoPlaceAndNothingStaysWhenDropped) {
    writeBytes(output_.file("out/old"), "earlier run");
    IoError failure;
    {
        StagedFile file;
        ASSERT_TRUE(file.create(root_, "old", failure, GetParam()));
        ASSERT_TRUE(file.write("half", 4, failure));
        EXPECT_EQ(readBytes(output_.file("out/old")), "earlier run");
    }  // dropped before it was moved into place
    EXPECT_EQ(entries("out"), std::vector<std::string>{"old"});
    EXPECT_EQ(readBytes(output_.file("out/old")), "earlier run");
}

// The old file keeps its name until the new one, whole, is renamed over it:
// an open reader of the old one still reads the old bytes.
TEST_P(StagingTest, NewFileIsRenamedOverTheOld) {
    writeBytes(output_.file("out/name"), "old bytes");
    const fs::file_status before = fs::status(output_.file("out/name"));
    EXPECT_TRUE(fs::is_regular_file(before));
    FILE* reader = std::fopen(output_.file("out/name").c_str(), "r");
    ASSERT_NE(reader, nullptr);
    IoError failure;
    StagedFile file;
    ASSERT_TRUE(file.create(root_, "name", failure, GetParam()));
    ASSERT_TRUE(file.write("new", 3, failure));
    ASSERT_TRUE(file.moveIntoPlace(failure)) << failure.message();
    char bytes[16] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, reader), 9u);
    std::fclose(reader);
    EXPECT_EQ(std::string(bytes), "old bytes");
    EXPECT_EQ(readBytes(output_.file("out/name")), "new");
    EXPECT_EQ(entries("out"), std::vector<std::string>{"name"});
}

TEST_P(StagingTest, DirectoryWhereAFileGoesIsAFailureNotADeletion) {
    fs::create_directories(output_.file("out/taken/inside"));
    IoError failure;
    EXPECT_FALSE(writeWholeFile(root_, "taken", "x", failure, GetParam()));
    EXPECT_EQ(failure.message(), "cannot write taken: Is a directory");
    EXPECT_FALSE(failure.endsAllWriting());
    EXPECT_TRUE(fs::is_directory(output_.file("out/taken/inside")));
    EXPECT_EQ(entries("out"), std::vector<std::string>{"taken"});  // no temporary file left
}

// A file with no name shows none until it is whole, nor does the second
// descriptor a writer takes and closes drop it; past the bound of such
// files open at once, the rest wait under temporary names. All land whole.
TEST_F(OutputTreeTest, UnnamedFilesShowNoNameUntilWholeAndTheirNumberIsBounded) {
    IoError failure;
    std::vector<StagedFile> files(kMostUnnamedFiles + 3);
    for (size_t index = 0; index < files.size(); ++index) {
        ASSERT_TRUE(
            files[index].create(root_, std::to_string(index), failure, Staging::kUnnamedWherePossible))
            << failure.message();
        const int writer = files[index].takeDescriptor();
        ASSERT_GE(writer, 0);
        const std::string bytes = "file " + std::to_string(index);
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(::close(writer), 0);
        files[index].markWhole();
        EXPECT_TRUE(files[index].staged());
    }
    const std::vector<std::string> waiting = entries("out");
    ASSERT_EQ(waiting.size(), 3u);  // O_TMPFILE is there on the file systems the tests run on
    for (const std::string& name : waiting) EXPECT_TRUE(isTemporaryName(name)) << name;
    for (StagedFile& file : files) ASSERT_TRUE(file.moveIntoPlace(failure)) << failure.message();
    EXPECT_EQ(entries("out").size(), files.size());
    for (size_t index = 0; index < files.size(); ++index)
        EXPECT_EQ(readBytes(output_.file("out/" + std::to_string(index))), "file " + std::to_string(index));
}

// Each failure says what was being done, on which name.
TEST_F(OutputTreeTest, FailuresNameWhatWasBeingDone) {
    writeBytes(output_.file("out/file"), "x");
    struct Case {
        const char* what;
        bool (*attempt)(int root, const std::string& top, IoError& failure);
        std::string message;
    };
    const Case cases[] = {
        {"a file where a directory goes",
         [](int root, const std::string&, IoError& failure) {
             return openDirectoryIn(root, "file", failure).isOpen();
         },
         "cannot open directory file: Not a directory"},
        {"a name too long on the way down",
         [](int root, const std::string&, IoError& failure) {
             return openSubdirectory(root, "a/" + std::string(300, 'x') + "/b", failure).isOpen();
         },
         "cannot create directory " + std::string(300, 'x') + ": File name too long"},
        {"an output root below a file",
         [](int, const std::string& top, IoError& failure) {
             return openOutputRoot(top + "/file/sub/deeper", failure).isOpen();
         },
         "cannot create directory OUT/file/sub: Not a directory"},
        {"a file in a directory that is gone",
         [](int, const std::string& top, IoError& failure) {
             IoError ignored;
             FileDescriptor gone = openOutputRoot(top + "/gone", ignored);
             fs::remove(top + "/gone");
             StagedFile file;
             return file.create(gone.get(), "f", failure);
         },
         "cannot create f: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IoError failure;
        EXPECT_FALSE(c.attempt(root_, output_.file("out"), failure));
        std::string message = failure.message();
        const std::string top = output_.file("out");
        if (message.find(top) != std::string::npos) message.replace(message.find(top), top.size(), "OUT");
        EXPECT_EQ(message, c.message);
    }
}

// Temporary files carry the program's name, so that a leftover of an
// interrupted run says whose it is.
TEST_F(OutputTreeTest, TemporaryNamesCarryTheProgramsName) {
    setStagingProgramName("testmorn");
    IoError failure;
    StagedFile file;
    ASSERT_TRUE(file.create(root_, "final", failure));
    const std::vector<std::string> names = entries("out");
    ASSERT_EQ(names.size(), 1u);
    const std::string prefix = ".testmorn-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(names[0].compare(0, prefix.size(), prefix), 0) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tmp");
    file.discard();
    EXPECT_TRUE(entries("out").empty());
}

// A process id that was in use a moment ago and is free now.
pid_t goneProcess() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(TemporaryNameTest, OnlyTheWritersOwnFormInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {".boxmorn-12-3.tmp", true},
        {".ALLMORN-1-22.TMP", true},
        {".morn-1-2.tmp", true},
        {".boxmorn-12-3.tmp~2", false},
        {"boxmorn-1-2.tmp", false},
        {".boxmorn-1.tmp", false},
        {".boxmorn--1-2.tmp", false},
        {".boxmorn-1-2.tmpx", false},
        {".-1-2.tmp", false},
        {".boxmorn-1-x.tmp", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(isTemporaryName(name), expected) << name;
}

// Leftovers of a run that was killed go when a later run of the same
// program writes into their directory; whatever a run still going, another
// program or the user may own stays.
TEST_F(OutputTreeTest, StaleTemporariesOfGoneRunsAreRemoved) {
    setStagingProgramName("testmorn");
    const std::string gone = std::to_string(goneProcess());
    const std::string own = std::to_string(::getpid());
    fs::create_directory(output_.file("out/sub"));
    for (const std::string& name : std::vector<std::string>{
             ".testmorn-" + gone + "-3.tmp", ".testmorn-1-4.tmp", ".testmorn-" + own + "-5.tmp",
             ".othermorn-" + gone + "-1.tmp", ".testmorn-" + gone + "-1.tmp.keep", "report.txt"})
        writeBytes(output_.file("out/sub/" + name), "x");
    fs::create_directory(output_.file("out/sub/.testmorn-" + gone + "-2.tmp"));
    IoError failure;
    FileDescriptor sub = openDirectoryIn(root_, "sub", failure);
    ASSERT_TRUE(sub.isOpen()) << failure.message();
    std::vector<std::string> expected = {".othermorn-" + gone + "-1.tmp",
                                         ".testmorn-" + gone + "-1.tmp.keep",
                                         ".testmorn-" + gone + "-2.tmp",
                                         ".testmorn-" + own + "-5.tmp",
                                         ".testmorn-1-4.tmp",
                                         "report.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries("out/sub"), expected);
}

// A directory crowded with this very run's names is a refusal of its own,
// not "File exists".
TEST_F(OutputTreeTest, NoFreeTemporaryNameIsSaidAsSuch) {
    setStagingProgramName("testmorn");
    IoError failure;
    StagedFile probe;
    ASSERT_TRUE(probe.create(root_, "probe", failure));
    const std::string name = entries("out")[0];
    probe.discard();
    const size_t count = std::stoul(name.substr(name.rfind('-') + 1));
    const std::string prefix = name.substr(0, name.rfind('-') + 1);
    for (size_t next = count + 1; next <= count + 100; next++)
        writeBytes(output_.file("out/" + prefix + std::to_string(next) + ".tmp"), "");
    StagedFile file;
    EXPECT_FALSE(file.create(root_, "final", failure));
    EXPECT_EQ(failure.message(), "cannot create final: every temporary name tried is taken");
}

// On a full disk the old file under the name makes room for the new one, so
// that writing again works wherever writing afresh does; an old file with
// a second name would free nothing and stays.
class FullDiskTest : public testing::TestWithParam<Staging> {};

INSTANTIATE_TEST_SUITE_P(BothWays, FullDiskTest,
                         testing::Values(Staging::kTemporaryName, Staging::kUnnamedWherePossible),
                         [](const testing::TestParamInfo<Staging>& info) {
                             return info.param == Staging::kTemporaryName ? "TemporaryName" : "Unnamed";
                         });

TEST_P(FullDiskTest, OldFileMakesRoomForItsReplacement) {
    test::ScratchMount disk = test::ScratchMount::tmpfs(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
    const std::string old(700 << 10, 'o');
    const std::string replacement(700 << 10, 'n');
    writeBytes(disk.file("final"), old);
    writeBytes(disk.file("linked"), old);
    fs::create_hard_link(disk.file("linked"), disk.file("second name"));
    IoError failure;
    FileDescriptor directory = openOutputRoot(disk.path(), failure);
    ASSERT_TRUE(directory.isOpen()) << failure.message();
    ASSERT_TRUE(writeWholeFile(directory.get(), "final", replacement, failure, GetParam()))
        << failure.message();
    EXPECT_EQ(readBytes(disk.file("final")), replacement);

    EXPECT_FALSE(writeWholeFile(directory.get(), "linked", replacement, failure, GetParam()));
    EXPECT_EQ(failure.message(), "cannot write linked: No space left on device");
    EXPECT_EQ(readBytes(disk.file("linked")), old);
    size_t files = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(disk.path())) files++;
    EXPECT_EQ(files, 3u) << "no temporary file left";
}

// The room one file makes is the old files of every file being staged: a
// file whose old copy went that way is moved into place even when it is
// dropped unsettled (a run that stops), so that its name is never left
// empty.
TEST_P(FullDiskTest, OldFilesOfEveryStagedFileMakeRoom) {
    test::ScratchMount disk = test::ScratchMount::tmpfs(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
    writeBytes(disk.file("a"), std::string(600 << 10, 'o'));
    writeBytes(disk.file("b"), std::string(600 << 10, 'o'));
    IoError failure;
    FileDescriptor directory = openOutputRoot(disk.path(), failure);
    ASSERT_TRUE(directory.isOpen()) << failure.message();
    const std::string newA(300 << 10, 'a');
    {
        StagedFile a;
        ASSERT_TRUE(a.create(directory.get(), "a", failure, GetParam()) &&
                    a.write(newA.data(), newA.size(), failure) && a.close(failure));
        // Larger than the disk: it takes both old files and still fails.
        const std::string tooLarge(3 << 20, 'b');
        StagedFile b;
        ASSERT_TRUE(b.create(directory.get(), "b", failure, GetParam()));
        EXPECT_FALSE(b.write(tooLarge.data(), tooLarge.size(), failure));
        EXPECT_FALSE(fs::exists(disk.file("b")));
    }
    EXPECT_EQ(readBytes(disk.file("a")), newA);
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace morn
