// tools/check-links.py, the check that every relative link of a rescue's
// pages leads to a file of the rescue: what it finds on a small tree made
// to hold every kind of broken link, and that the sample disc's pages have
// none. The disc of the encyclopaedia's size is checked by the CTest test
// AllmornLinksOfRealisticDisc (links_of_realistic_disc.sh).
#include <gtest/gtest.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "temp_dir.h"

namespace morn::all {
namespace {

using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;

// The source tree's copy of the script is run. The tests below rely on its exit status: 0 when no
// link is broken, 1 when one is, 2 when the directory to check does not exist.
ProgramRun checkLinks(const std::string& dir) {
    return test::runTool("/usr/bin/python3", {test::kSourceDir + "/tools/check-links.py", dir});
}

TEST(CheckLinks, ReportsEachBrokenLinkWithItsPageAndPassesTheRest) {
    TempDir tree;
    // Only `site` is handed to the check. What lies beside it in the same temporary directory
    // stands for files outside a rescue.
    std::filesystem::create_directories(tree.file("site/sub"));
    std::filesystem::create_directories(tree.file("site/empty dir"));
    writeBytes(tree.file("outside.html"), "<p>beside the tree</p>");
    // Three ways to make a fragment's target: a quoted id, the `name` of an anchor, and an
    // unquoted id under an attribute in capitals. The space in the file's name lets links be tried
    // both with `%20` and with a bare space.
    writeBytes(tree.file("site/sub/t a.html"), "<p id=\"top\">x</p><a name=\"old\"></a><p ID=upper></p>");
    writeBytes(tree.file("site/sub/pic.jpg"), "jpeg");
    // By its path this link is inside `site`, but it resolves to a file outside, so comparing path
    // text alone would not catch it.
    std::filesystem::create_symlink(tree.file("outside.html"), tree.file("site/sub/escape.html"));
    struct Case {
        const char* link;
        const char* broken;  // the reason printed, or "" for a good link
    };
    // In the expected text the link has its HTML entities decoded (`&amp;` is printed as `&`) but
    // keeps its percent escapes. The `SUB` case needs a file system that tells capitals from small
    // letters.
    const Case cases[] = {
        {"<a href=\"sub/t%20a.html#top\">", ""},
        {"<a href='sub/t a.html#old'>", ""},
        {"<a href=sub/t%20a.html#upper>", ""},
        {"<img src=\"sub/pic.jpg?v=1\">", ""},
        {"<a href=\"sub/../sub/pic.jpg\">", ""},
        {"<a href=\"empty%20dir/\">", ""},
        {"<a href=\"#here\"><span id=\"here\"></span>", ""},
        {"<a href=\"http://example.org/x\"><a href=\"/abs\"><a href=\"mailto:a@b\">", ""},
        {"<!-- <a href=\"commented.html\"> -->", ""},
        {"<a href=\"sub/t%20a.html#nowhere\">", "sub/t%20a.html#nowhere: no id \"nowhere\" in sub/t a.html"},
        {"<a href=\"#gone\">", "#gone: no id \"gone\" in index.html"},
        {"<img srcset=\"sub/pic.jpg 1x, sub/missing.jpg 2x\">", "sub/missing.jpg: no such file"},
        {"<a href=\"../outside.html\">", "../outside.html: leads outside"},
        {"<a href=\"sub/escape.html\">", "sub/escape.html: leads outside"},
        {"<a href=\"sub/pic.jpg/\">", "sub/pic.jpg/: not a directory"},
        {"<a href=\"sub/pic&amp;.jpg\">", "sub/pic&.jpg: no such file"},
        {"<a href=\"SUB/pic.jpg\">", "SUB/pic.jpg: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The page is overwritten in each round, so it holds the links of one case alone and the
        // counts below belong to that case.
        writeBytes(tree.file("site/index.html"), std::string("<!DOCTYPE html><body>") + c.link + "</body>");
        ProgramRun run = checkLinks(tree.file("site"));
        if (*c.broken == '\0') {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            // The two pages are index.html and `sub/t a.html`. The symlink escape.html is not
            // counted, though its name ends in .html.
            EXPECT_NE(run.out.find("2 pages"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.status, 1) << run.out << run.err;
            EXPECT_NE(run.out.find(std::string("index.html: ") + c.broken), std::string::npos) << run.out;
            // Exactly one: the `srcset` case names two pictures, and only the missing one may
            // count. The comma before the number keeps 11 from passing for 1.
            EXPECT_NE(run.out.find(", 1 broken"), std::string::npos) << run.out;
        }
    }
    EXPECT_EQ(checkLinks(tree.file("no such dir")).status, 2);
}

TEST(CheckLinks, EveryLinkOfTheSampleDiscsPagesLeadsSomewhere) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    ProgramRun rescue = test::runAllmorn({scratch.file("disc"), scratch.file("out")});
    // Status 2 is the expected end here, as the sample disc holds one damaged item. The pages are
    // written all the same, and none may link to a page that item never got.
    ASSERT_EQ(rescue.status, 2) << rescue.err;
    ProgramRun run = checkLinks(scratch.file("out"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The leading space keeps a count such as 10 from matching.
    EXPECT_NE(run.out.find(" 0 broken"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace morn::all
