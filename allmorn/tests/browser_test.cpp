// The pages in a real browser: headless Chromium opens them from the disk,
// as a reader would, and the test reads the document it rendered. Where
// Chromium is not installed the tests say they were skipped.
//
// With MORN_SCREENSHOT_DIR set, the screenshots of the index and of an
// article page are kept there (tools/make-screenshots.sh makes the README's).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "allmorn_test_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;

std::string findChromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            std::string path = std::string(dir) + "/" + name;
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
    }
    return "";
}

class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        chromium_ = findChromium();
        if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed: the browser test is skipped";
    }

    ProgramRun chromium(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"120",
                                            chromium_,
                                            "--headless",
                                            "--no-sandbox",
                                            "--disable-gpu",
                                            "--hide-scrollbars",
                                            "--user-data-dir=" + scratch_.file("profile")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::runTool("/usr/bin/timeout", command);
    }

    // The document as the browser holds it after loading the page.
    std::string renderedDom(const std::string& path) {
        ProgramRun run = chromium({"--dump-dom", "file://" + path});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    void screenshot(const std::string& page, const std::string& name, const char* size) {
        const char* keep = std::getenv("MORN_SCREENSHOT_DIR");
        std::string png = keep != nullptr ? std::string(keep) + "/" + name : scratch_.file(name);
        ProgramRun run =
            chromium({"--screenshot=" + png, std::string("--window-size=") + size, "file://" + page});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(png).substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
    }

    std::string rescueSampleDisc() {
        test::makeSampleDisc(scratch_.file("disc"));
        ProgramRun run = test::runAllmorn({scratch_.file("disc"), scratch_.file("out")});
        EXPECT_EQ(run.status, 2) << run.err;
        return scratch_.file("out");
    }

    std::string chromium_;
    TempDir scratch_;
};

std::vector<std::string> sampleTitles() {
    std::vector<std::string> titles;
    for (int article = 1; article <= 5; ++article) {
        std::string text =
            readBytes(test::kSourceDir + "/samples/articles/0" + std::to_string(article) + ".txt");
        for (const std::string& title : test::between(text, "<TITLE>", "</TITLE>")) titles.push_back(title);
    }
    return titles;
}

TEST_F(BrowserTest, IndexListsEveryArticleAndPagesShowHeadingAndText) {
    std::string out = rescueSampleDisc();
    std::string index = renderedDom(out + "/index.html");
    std::vector<std::string> titles = sampleTitles();
    ASSERT_EQ(titles.size(), 5u);
    for (const std::string& title : titles) {
        EXPECT_NE(index.find(">" + title + "</a>"), std::string::npos) << title << "\n" << index;
    }
    // Sorted by reading: さくら, しょうぎ, とうだい, ふじさん, わし.
    EXPECT_LT(index.find("さくら"), index.find("しょうぎ"));
    EXPECT_LT(index.find("ふじさん"), index.find("わし"));

    std::string article = renderedDom(out + "/articles/DATA/TEXT/0.html");
    EXPECT_NE(article.find("<h1>富士山(ふじさん)</h1>"), std::string::npos) << article;
    EXPECT_NE(article.find("静岡県と山梨県の境にそびえる成層火山。"), std::string::npos) << article;
    EXPECT_NE(article.find("<b>【地形】</b>"), std::string::npos) << article;
    EXPECT_NE(article.find("&lt;SBREAK L=2&gt;"), std::string::npos) << article;

    screenshot(out + "/index.html", "allmorn-index.png", "800,560");
    screenshot(out + "/articles/DATA/TEXT/0.html", "allmorn-article.png", "800,560");
}

// The pages need no script, but checking that a picture was drawn does: a
// page of the test's own loads every picture the archive's page shows and
// notes the width the browser decoded for it.
TEST_F(BrowserTest, PicturesAreDisplayed) {
    std::string out = rescueSampleDisc();
    std::string pictureDir = out + "/pictures/DATA/PICT/";
    std::string page = readBytes(pictureDir + "index.html");
    std::string check = "<!DOCTYPE html><html><body>\n";
    std::vector<std::string> shown;
    for (const std::string& source : test::between(page, " src=\"", "\"")) {
        shown.push_back(source);
        check += "<img id=\"" + source + "\" src=\"file://" + pictureDir + source +
                 "\" onload=\"this.dataset.width = this.naturalWidth\" onerror=\"this.dataset.width = "
                 "'error'\">\n";
    }
#ifdef MORN_HAVE_EMF2SVG
    ASSERT_EQ(shown.size(), 4u) << page;  // two JPEG, two SVG
#else
    ASSERT_EQ(shown.size(), 2u) << page;
#endif
    writeBytes(scratch_.file("check.html"), check + "</body></html>\n");
    std::string dom = renderedDom(scratch_.file("check.html"));
    for (const std::string& source : shown) {
        std::vector<std::string> tags = test::between(dom, "id=\"" + source + "\"", ">");
        ASSERT_EQ(tags.size(), 1u) << source << "\n" << dom;
        std::vector<std::string> width = test::between(tags[0], "data-width=\"", "\"");
        ASSERT_EQ(width.size(), 1u) << source << "\n" << dom;
        EXPECT_GT(std::atoi(width[0].c_str()), 0) << source << " data-width=" << width[0];
    }
}

TEST_F(BrowserTest, ScriptAndQuotesInAnArticleAreText) {
    test::writeItemArchive(scratch_.file("disc"),
                           {"<TITLE>\"Q\" <script>document.title='owned'</script></TITLE>"
                            "<script>document.body.innerHTML='owned'</script>"});
    ProgramRun run = test::runAllmorn({scratch_.file("disc"), scratch_.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string dom = renderedDom(scratch_.file("out/articles/0.html"));
    EXPECT_EQ(dom.find("owned</title>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<h1>\"Q\" <span class=\"tag\">&lt;script&gt;</span>document.title='owned'"),
              std::string::npos)
        << dom;
}

}  // namespace
}  // namespace morn::all
