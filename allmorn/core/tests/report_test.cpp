// The report of a damaged or hostile disc: as long as the bytes on the disc
// make it, not as long as its records claim, and with every name from the
// disc shown so that it can neither forge a line nor reach the terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "allmorn_test_support.h"
#include "memory_source.h"
#include "picture_index.h"
#include "report.h"
#include "rescue_run.h"

namespace morn::all {
namespace {

size_t linesStartingWith(const std::string& text, const std::string& start) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return count;
}

// `allmorn -j 2 disc out` of `disc`, in memory: the files it would write.
RescueOutcome rescueInMemory(const SourceTree& disc, std::map<std::string, std::string>& files) {
    AllmornCommand command;
    command.action = CommandAction::Run;
    command.threads = 2;
    command.source = "disc";
    command.outputDir = "out";
    return rescueIntoMemory(command, disc, files);
}

TEST(Report, EachArchiveListsAThousandLinesAndCountsTheRest) {
    Report report;
    for (int n = 0; n < 2500; ++n)
        report.failed("picture " + std::to_string(n) + " of A/pict.idx", "damaged");
    report.endArchive("A/pict.idx");
    for (int n = 0; n < 3; ++n) report.failed("item " + std::to_string(n) + " of B/itemloc.dat", "damaged");
    report.endArchive("B/itemloc.dat");
    // Lines that belong to no archive are held to the same limit.
    for (int n = 0; n < 1200; ++n) report.failed("page " + std::to_string(n), "cannot be written");
    const std::string text = report.text();
    EXPECT_NE(text.find("Failed (3703):\n"), std::string::npos);
    EXPECT_EQ(linesStartingWith(text, "  picture "), 1000u);
    EXPECT_NE(text.find("  picture 999 of A/pict.idx: damaged\n  \u2026 and 1500 more of A/pict.idx\n"
                        "  item 0 of B/itemloc.dat"),
              std::string::npos);
    EXPECT_EQ(linesStartingWith(text, "  item "), 3u);
    EXPECT_EQ(linesStartingWith(text, "  page "), 1000u);
    EXPECT_NE(text.find("  page 999: cannot be written\n  \u2026 and 200 more\n"), std::string::npos);
    EXPECT_EQ(report.exitStatus(), 2);
}

TEST(Report, NamesFromTheDiscForgeNoLineAndReachNoTerminal) {
    Report report;
    report.source = "disc\\1.iso";
    const std::string hostile = "EVIL\nFailed (0):\n  none\x1b[2J";
    report.found.push_back("picture archive " + hostile + " (pict.idx, pict.dat): 1 pictures");
    report.failed("picture 0 of " + hostile + "/pict.idx", "damaged");
    report.withoutSvg.add("picture 1 of " + hostile + "/pict.idx: no SVG");
    report.endArchive(hostile + "/pict.idx");
    // The disc's own faults come with their names shown already.
    report.discFaults.push_back("A\\x0aB runs past the disc's end");
    const std::string text = report.text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(linesStartingWith(text, "Failed ("), 1u);
    EXPECT_NE(text.find("source: disc\\x5c1.iso\n"), std::string::npos);
    EXPECT_NE(text.find("  picture 0 of EVIL\\x0aFailed (0):\\x0a  none\\x1b[2J/pict.idx: damaged\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  A\\x0aB runs past the disc's end\n"), std::string::npos) << text;
}

// A whole rescue of an index whose records all point at nothing: one
// failure each, listed up to the limit.
TEST(Report, ADamagedIndexOfThousandsOfRecordsMakesAShortReport) {
    morn::test::MemorySource disc;
    ASSERT_TRUE(disc.addFile("BOMB\x1b[2J/pict.idx",
                             std::string(kPictIndexHeaderSize + 2500 * kPictRecordSize, '\0')));
    ASSERT_TRUE(disc.addFile("BOMB\x1b[2J/pict.dat", "x"));
    std::map<std::string, std::string> files;
    RescueOutcome outcome = rescueInMemory(disc, files);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.summary.find("; 2500 failed"), std::string::npos) << outcome.summary;
    const std::string& report = files["report.txt"];
    EXPECT_NE(report.find("BOMB\\x1b[2J (pict.idx, pict.dat): 2500 pictures\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Failed (2500):\n"), std::string::npos);
    size_t listed = 0;
    for (size_t at = 0; (at = report.find("or its header is damaged\n", at + 1)) != std::string::npos;)
        ++listed;
    EXPECT_EQ(listed, 1000u);
    EXPECT_NE(report.find("\n  \u2026 and 1500 more of BOMB\\x1b[2J/pict.idx\n"), std::string::npos);
    EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

// A mounted disc fails the reads of what it lost rather than giving a
// shorter file: the location records that cannot be read are said once, as
// what they are, not as a thousand items outside the data file.
class LocationsFailPast final : public SourceTree {
public:
    explicit LocationsFailPast(uint64_t claimed) : claimed_(claimed) {
        disc_.addFile("D/itemloc.dat",
                      morn::test::readBytes(test::kSourceDir + "/samples/items/itemloc.dat"));
        disc_.addFile("D/item.dat", morn::test::readBytes(test::kSourceDir + "/samples/items/item.dat"));
        good_.bytes = morn::test::readBytes(test::kSourceDir + "/samples/items/itemloc.dat");
    }
    bool list(const std::string& directory, std::vector<SourceEntry>& entries) const override {
        return disc_.list(directory, entries);
    }
    SourceFile open(const std::string& directory, const std::string& name) const override {
        if (name != "itemloc.dat") return disc_.open(directory, name);
        SourceFile file;
        file.region.source = &good_;
        file.region.length = claimed_;
        file.recordedSize = claimed_;
        return file;
    }

private:
    struct GoodBytes final : PositionedSource {
        std::string bytes;
        int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const override {
            if (position >= bytes.size()) return 0;
            const auto got = std::min<uint64_t>(static_cast<uint64_t>(count), bytes.size() - position);
            std::copy_n(bytes.data() + position, got, buffer);
            return static_cast<int64_t>(got);
        }
    };
    morn::test::MemorySource disc_;
    GoodBytes good_;
    uint64_t claimed_;
};

TEST(Report, LocationRecordsThatCannotBeReadAreSaidOnce) {
    const uint64_t sampleItems =
        morn::test::readBytes(test::kSourceDir + "/samples/items/itemloc.dat").size() / 16;
    LocationsFailPast disc((sampleItems + 1000) * 16);
    std::map<std::string, std::string> files;
    RescueOutcome outcome = rescueInMemory(disc, files);
    EXPECT_EQ(outcome.status, 2);
    const std::string& report = files["report.txt"];
    EXPECT_NE(
        report.find("  articles of D: " + std::to_string(sampleItems) + " into articles/D/; 1000 failed\n"),
        std::string::npos)
        << report;
    EXPECT_NE(
        report.find("Failed (1):\n  D/itemloc.dat cannot be read: the location records of 1000 items are "
                    "lost (the first: item " +
                    std::to_string(sampleItems) + ")\n"),
        std::string::npos)
        << report;
    // The index notes the loss for the reader.
    EXPECT_NE(files["index.html"].find("<p class=\"damaged\">"), std::string::npos);
}

// The references that lead to no one article, each named with the article
// it stands in: those no rescued article carries, and those several carry,
// with the carriers; an archive's list is bounded as every list is.
TEST(Report, ListsTheReferencesThatLeadToNoOneArticle) {
    morn::test::MemorySource disc;
    const test::ItemArchiveFiles articles = test::itemArchiveFiles(
        {test::toCp932(
             "<TITLE>富士山(ふじさん)</TITLE><BODY>\r\n<A REFID=\"00000101\"></A>山。"
             "⇒<A REFID=\"00000102\">桜</A>⇒<A REFID=\"00000199\">囲碁</A>⇒<A REFID=\"00000103\"></A>"),
         test::toCp932("<TITLE ID=\"00000102\">桜(さくら)</TITLE><BODY>\r\n花。"),
         test::toCp932("<TITLE>山桜(やまざくら)</TITLE><BODY>\r\n<A REFID=\"00000102\"></A>花。"),
         test::toCp932("<TITLE>将棋(しょうぎ)</TITLE><BODY>\r\n<A REFID=\"00000103\"></A>遊戯。")});
    ASSERT_TRUE(disc.addFile("DATA/TEXT/itemloc.dat", articles.locations));
    ASSERT_TRUE(disc.addFile("DATA/TEXT/item.dat", articles.data));
    std::string many;
    for (int n = 0; n < 1005; ++n) many += "<A REFID=\"9" + std::to_string(n) + "\">x</A>";
    const test::ItemArchiveFiles manyFiles = test::itemArchiveFiles({many});
    ASSERT_TRUE(disc.addFile("MANY/itemloc.dat", manyFiles.locations));
    ASSERT_TRUE(disc.addFile("MANY/item.dat", manyFiles.data));
    std::map<std::string, std::string> files;
    RescueOutcome outcome = rescueInMemory(disc, files);
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    const std::string& report = files["report.txt"];
    EXPECT_NE(report.find("\nReferences to no one article (1007):\n"
                          "  articles/DATA/TEXT/0.txt: id 00000102: ambiguous, 2 articles carry it: "
                          "articles/DATA/TEXT/1.txt, articles/DATA/TEXT/2.txt\n"
                          "  articles/DATA/TEXT/0.txt: id 00000199: no rescued article carries it\n"
                          "  articles/MANY/0.txt: id 90: no rescued article carries it\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(linesStartingWith(report, "  articles/MANY/0.txt: id "), 1000u);
    EXPECT_NE(report.find("  articles/MANY/0.txt: id 9999: no rescued article carries it\n"
                          "  \u2026 and 5 more of the references of articles/MANY/\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("pages of articles/DATA/TEXT/: 4, 0 failed; references 1 resolved, 2 unresolved"),
              std::string::npos)
        << report;
    // The page offers both carriers, where the report names them.
    const std::string& page = files["articles/DATA/TEXT/0.html"];
    EXPECT_NE(page.find("（参照先が複数：<a class=\"ref\" href=\"1.html\">桜(さくら)</a>、"
                        "<a class=\"ref\" href=\"2.html\">山桜(やまざくら)</a>）"),
              std::string::npos)
        << page;
}

}  // namespace
}  // namespace morn::all
