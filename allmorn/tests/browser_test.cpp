// The pages in a real browser: headless Chromium opens them from the disk,
// as a reader would, and the tests read the document it rendered, click
// (or, on a phone, tap) their links and look at them at a phone's width,
// through the driver of tests/support/browser.py. Where Chromium is not
// installed the tests say they were skipped.
// Their screenshots are taken and checked to be pictures; those of the
// README come from tools/make-screenshots.sh, through the same driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "browser_scenario.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::clickStep;
using morn::test::expectStep;
using morn::test::jsonString;
using morn::test::openStep;
using morn::test::phoneStep;
using morn::test::readBytes;
using morn::test::runBrowserScenario;
using morn::test::ScenarioRun;
using morn::test::screenshotStep;
using morn::test::TempDir;
using morn::test::valueStep;
using morn::test::waitUrlEndsWithStep;
using test::ProgramRun;

class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        chromium_ = morn::test::findChromium();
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

    std::string screenshotPath(const std::string& name) {
        shots_.push_back(scratch_.file(name));
        return shots_.back();
    }

    void expectScreenshotsTaken() {
        for (const std::string& png : shots_)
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
    std::vector<std::string> shots_;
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
}

// A reader starts at the index: a click on an article's title opens its
// page, whose link goes back; the index leads to the pictures too.
TEST_F(BrowserTest, LinksOfTheIndexOpenTheArticleAndThePictures) {
    std::string out = rescueSampleDisc();
    ScenarioRun run = runBrowserScenario({
        openStep(out + "/index.html"),
        screenshotStep(screenshotPath("allmorn-index.png")),
        clickStep("a[href='articles/DATA/TEXT/0.html']"),
        waitUrlEndsWithStep("/articles/DATA/TEXT/0.html"),
        valueStep("document.querySelector('h1').textContent", jsonString("富士山(ふじさん)")),
        expectStep("document.body.innerText.includes('静岡県と山梨県の境にそびえる成層火山。')",
                   "the article's text"),
        expectStep("getComputedStyle(document.body).maxWidth != 'none'", "the shared style sheet was loaded"),
        screenshotStep(screenshotPath("allmorn-article.png")),
        clickStep("a[href='../../../index.html']"),
        waitUrlEndsWithStep("/index.html"),
        clickStep("a[href='pictures/DATA/PICT/index.html']"),
        waitUrlEndsWithStep("/pictures/DATA/PICT/index.html"),
        valueStep("document.querySelector('h1').textContent", jsonString("Pictures of DATA/PICT")),
        screenshotStep(screenshotPath("allmorn-pictures.png"), true),
    });
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// The browser decodes every picture the archive's page shows: the load
// event waits for them, and one that failed has no natural width.
TEST_F(BrowserTest, PicturesAreDisplayed) {
    std::string out = rescueSampleDisc();
#ifdef MORN_HAVE_EMF2SVG
    const char* shown = "4";  // two JPEG, two SVG
#else
    const char* shown = "2";
#endif
    ScenarioRun run = runBrowserScenario({
        openStep(out + "/pictures/DATA/PICT/index.html"),
        valueStep("document.images.length", shown),
        valueStep("[...document.images].filter(i => !i.complete || i.naturalWidth == 0)"
                  ".map(i => i.getAttribute('src')).join(' ')",
                  "\"\""),
        expectStep("[...document.images].every(i => i.getBoundingClientRect().width > 0)",
                   "every picture takes room on the page"),
    });
    EXPECT_TRUE(run.passed) << run.output;
}

// On a phone (its width, pixel density, touch and user agent emulated),
// every page is laid out at the phone's width, with no content wider than
// the screen, and text large enough to read without zooming; a tap on an
// article's title opens it.
TEST_F(BrowserTest, OnAPhoneThePagesFitTheScreenAndTheirTextIsReadable) {
    std::string out = rescueSampleDisc();
    // The size of every element holding text of its own; the original's
    // markup, shown small and grey beside the text (".tag"), is not text.
    const std::string smallText =
        "[...document.body.querySelectorAll('*')].filter(e => !e.closest('.tag') && "
        "[...e.childNodes].some(n => n.nodeType == 3 && n.textContent.trim())).map(e => "
        "[e.tagName, parseFloat(getComputedStyle(e).fontSize)]).filter(([, size]) => size < 14)"
        ".map(([tag, size]) => tag + ' ' + size + 'px').join(', ')";
    std::vector<std::string> steps = {phoneStep()};
    for (const char* page : {"index.html", "articles/DATA/TEXT/0.html", "pictures/DATA/PICT/index.html"}) {
        steps.insert(steps.end(), {openStep(out + "/" + page), valueStep("innerWidth", "390"),
                                   expectStep("document.documentElement.scrollWidth <= innerWidth",
                                              "nothing wider than the screen on " + std::string(page)),
                                   valueStep(smallText, "\"\"")});
    }
    steps.insert(
        steps.end(),
        {openStep(out + "/index.html"), screenshotStep(screenshotPath("allmorn-phone.png")),
         clickStep("a[href='articles/DATA/TEXT/3.html']"), waitUrlEndsWithStep("/articles/DATA/TEXT/3.html"),
         valueStep("document.querySelector('h1').textContent", jsonString("和紙(わし)"))});
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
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
