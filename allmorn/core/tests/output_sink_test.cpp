// The one output sink: where each role's files go, on disk and in memory,
// what the book is fed and when, and a whole rescue in memory that equals
// the rescue on disk.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "memory_source.h"
#include "output_sink.h"
#include "rescue_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::TempDir;
using test::readTree;

// What the book was given, in order: "path <- bytes" for memory, "path
// (from OUTDIR)" for a file it reads back.
class RecordedBook : public BookFeed {
public:
    void add(BookEntry entry) override { entries.push_back(entry.path + " <- " + entry.bytes); }
    void addFromOutput(const std::string& path, OutputRole) override {
        entries.push_back(path + " (from OUTDIR)");
    }
    std::vector<std::string> entries;
};

// A sink on disk, in a scratch OUTDIR, or in memory, with its report and
// a book that records what it is fed.
struct SinkUnderTest {
    SinkUnderTest(bool inMemory, PageFiles pages)
        : root(::open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          sink(inMemory ? OutputSink(report, pages, &book) : OutputSink(root.get(), report, pages, &book)) {}

    TempDir out;
    FileDescriptor root;
    Report report;
    RecordedBook book;
    OutputSink sink;
};

struct RoleCase {
    const char* name;
    OutputRole role;
    PageFiles pages;
    bool written;  // a file in OUTDIR, listed and counted
    bool inBook;
};

class SinkRoles : public testing::TestWithParam<RoleCase> {};

TEST_P(SinkRoles, EachRoleGoesWhereItsTableSays) {
    const RoleCase& c = GetParam();
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        SinkUnderTest under(inMemory, c.pages);
        OutputSink& sink = under.sink;
        const TempDir& out = under.out;
        OutputDirectory directory;
        IoError failure;
        ASSERT_TRUE(sink.openDirectory("a/b", c.role, directory, failure)) << failure.message();
        ASSERT_TRUE(sink.deliver(directory, "f.html", c.role, "bytes", failure, "title"))
            << failure.message();
        const bool onDisk = fs::exists(out.file("a/b/f.html"));
        EXPECT_EQ(onDisk, c.written && !inMemory);
        EXPECT_EQ(sink.files().count("a/b/f.html") == 1, c.written && inMemory);
        const bool counted = c.role != OutputRole::kReport && c.written;
        EXPECT_EQ(under.report.filesWritten, counted ? 1u : 0u);
        EXPECT_EQ(sink.filesWritten().size(), counted ? 1u : 0u);
        EXPECT_EQ(under.book.entries,
                  c.inBook ? std::vector<std::string>{"a/b/f.html <- bytes"} : std::vector<std::string>{});
        // No directory is made for a file that is not written.
        EXPECT_EQ(fs::exists(out.file("a")), c.written && !inMemory);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roles, SinkRoles,
    testing::Values(
        RoleCase{"article_page", OutputRole::kArticlePage, PageFiles::kWritten, true, true},
        RoleCase{"article_page_no_html", OutputRole::kArticlePage, PageFiles::kNotWritten, false, true},
        RoleCase{"page_no_html", OutputRole::kPage, PageFiles::kNotWritten, false, true},
        RoleCase{"style_sheet_no_html", OutputRole::kStyleSheet, PageFiles::kNotWritten, false, true},
        RoleCase{"script", OutputRole::kScript, PageFiles::kWritten, true, true},
        RoleCase{"script_no_html", OutputRole::kScript, PageFiles::kNotWritten, false, true},
        RoleCase{"text", OutputRole::kArticleText, PageFiles::kWritten, true, false},
        RoleCase{"text_no_html", OutputRole::kArticleText, PageFiles::kNotWritten, true, false},
        RoleCase{"picture_no_html", OutputRole::kPicture, PageFiles::kNotWritten, true, true},
        RoleCase{"report", OutputRole::kReport, PageFiles::kWritten, true, true}),
    [](const testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

// A file that a later one of its path may replace reaches the book once,
// as the last one, when the run says it is final.
TEST(Sink, AReplaceableFileGoesToTheBookOnceItIsFinal) {
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        SinkUnderTest under(inMemory, PageFiles::kWritten);
        OutputSink& sink = under.sink;
        std::vector<std::string>& fed = under.book.entries;
        OutputDirectory directory;
        IoError failure;
        ASSERT_TRUE(sink.openDirectory("p", OutputRole::kPicture, directory, failure));
        for (const char* bytes : {"first", "second"}) {
            PreparedOutput output;
            output.replacement = Replacement::kMayBeReplaced;
            ASSERT_TRUE(sink.prepare(directory, "1.jpg", OutputRole::kPicture, bytes, output, failure));
            ASSERT_TRUE(sink.settle(output, failure));
        }
        EXPECT_TRUE(fed.empty());
        sink.feedReplaceable();
        EXPECT_EQ(fed, std::vector<std::string>{inMemory ? "p/1.jpg <- second" : "p/1.jpg (from OUTDIR)"});
        if (!inMemory) {
            EXPECT_EQ(readTree(under.out.path())["p/1.jpg"], "second");
        }
    }
}

// Everything a rescue writes on disk, it makes in memory alike: the sink's
// two forms differ only in where the bytes go.
TEST(Sink, ARescueInMemoryEqualsTheRescueOnDisk) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    morn::test::MemorySource disc;
    for (const auto& [path, bytes] : readTree(scratch.file("disc"))) {
        if (path.back() != '/') {
            ASSERT_TRUE(disc.addFile(path, bytes)) << path;
        }
    }
    for (int threads : {1, 2}) {
        AllmornCommand command;
        command.action = CommandAction::Run;
        command.threads = threads;
        command.source = scratch.file("disc");
        command.outputDir = scratch.file("out");
        fs::remove_all(command.outputDir);
        RescueOutcome onDisk = rescueDisc(command);
        std::map<std::string, std::string> inMemory;
        RescueOutcome fromMemory = rescueIntoMemory(command, disc, inMemory);
        EXPECT_EQ(fromMemory.status, onDisk.status);
        EXPECT_EQ(fromMemory.summary, onDisk.summary);
        std::map<std::string, std::string> written = readTree(command.outputDir);
        written.erase("allmorn-files.txt");
        for (auto entry = written.begin(); entry != written.end();) {
            entry = entry->first.back() == '/' ? written.erase(entry) : std::next(entry);
        }
        EXPECT_EQ(inMemory.size(), written.size());
        for (const auto& [path, bytes] : written) EXPECT_EQ(inMemory[path], bytes) << path;
    }
}

}  // namespace
}  // namespace morn::all
