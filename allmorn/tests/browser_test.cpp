// The pages in a real browser: headless Chromium opens them from the disk,
// as a reader would, and the tests click (or, on a phone, tap) their links
// from the first page opened on, and read what the browser rendered, where
// it laid it out and how large, through the driver of
// tests/support/browser.py. Where Chromium is not installed the tests say
// they were skipped.
// Their screenshots are taken and checked to be pictures; those of the
// README come from tools/make-screenshots.sh, through the same driver.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "allmorn_test_support.h"
#include "browser_scenario.h"
#include "temp_dir.h"

namespace morn::all {
namespace {

using morn::test::appendSteps;
using morn::test::clickStep;
using morn::test::expectStep;
using morn::test::followSteps;
using morn::test::jsonString;
using morn::test::openStep;
using morn::test::phoneStep;
using morn::test::readBytes;
using morn::test::runBrowserScenario;
using morn::test::ScenarioRun;
using morn::test::screenshotStep;
using morn::test::shownText;
using morn::test::TempDir;
using morn::test::valueStep;
using morn::test::waitUrlEndsWithStep;
using test::ProgramRun;

class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        if (morn::test::findChromium().empty())
            GTEST_SKIP() << "chromium is not installed: the browser test is skipped";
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
        EXPECT_EQ(run.status, 2) << run.err;  // its damaged item
        return scratch_.file("out");
    }

    std::string rescueItems(const std::vector<std::string>& texts) {
        test::writeItemArchive(scratch_.file("disc"), texts);
        ProgramRun run = test::runAllmorn({scratch_.file("disc"), scratch_.file("out")});
        EXPECT_EQ(run.status, 0) << run.err;
        return scratch_.file("out");
    }

    TempDir scratch_;
    std::vector<std::string> shots_;
};

// True when the page's raw tags (and the source text the reader's view
// leaves out) take no room and give no text.
const char kMarkupHidden[] =
    "[...document.querySelectorAll('.tag, .source')].every(e => !e.checkVisibility() && "
    "e.getClientRects().length == 0) && !document.body.innerText.includes('<SBREAK')";

// The ruby's reading is laid out as ruby text, above its base and over it:
// the reading's box ends above the middle of the base's line box, whose top
// has the font's room above the glyphs.
const char kRubyAboveItsBase[] =
    "(() => { const ruby = document.querySelector('article ruby'), rt = ruby.querySelector('rt');"
    " const base = [...ruby.childNodes].find(n => n.nodeType == 3 && n.textContent.trim());"
    " const range = document.createRange(); range.selectNodeContents(base);"
    " const b = range.getBoundingClientRect(), r = rt.getBoundingClientRect();"
    " return getComputedStyle(rt).display == 'ruby-text' && r.height > 0 && r.top < b.top &&"
    " r.bottom < b.top + b.height / 2 &&"
    " r.left < b.right && b.left < r.right; })()";

// A reader starts at the index, picks a kana row, jumps to another by the
// row's bar, then opens an article from the row; from there the article's
// own links lead on: its contents to its sections, a cross-reference to the
// article it names, the switch that shows the markup, and the links through
// every article in reading order and back up to the row that lists it.
TEST_F(BrowserTest, AReaderGoesFromTheIndexThroughARowToTheArticlesAndAlongTheirLinks) {
    std::string out = rescueSampleDisc();
    std::vector<std::string> steps = {
        openStep(out + "/index.html"),
        valueStep("[...document.querySelectorAll('ul.rows a')].map(a => a.textContent).join(' ')",
                  jsonString("さ た は わ")),
        screenshotStep(screenshotPath("index.png")),
    };
    appendSteps(steps, followSteps("ul.rows a[href='index/1-sa.html']", "/index/1-sa.html"));
    steps.push_back(
        valueStep("[...document.querySelectorAll('ul.articles a')].map(a => a.innerText).join(' ')",
                  jsonString("桜(さくら) 将棋(しょうぎ)")));
    appendSteps(steps, followSteps("nav.rows a[href='../index/1-ha.html']", "/index/1-ha.html"));
    appendSteps(steps, {valueStep(shownText("h1"), jsonString("は")),
                        valueStep("document.querySelector('nav.rows [aria-current]').textContent",
                                  jsonString("は"))});
    appendSteps(steps, followSteps("ul.articles a[href='../articles/DATA/TEXT/0.html']",
                                   "/articles/DATA/TEXT/0.html"));
    appendSteps(steps,
                {
                    valueStep(shownText("h1"), jsonString("富士山")),
                    valueStep(shownText(".heading .reading"), jsonString("ふじさん")),
                    valueStep(shownText(".heading .subtitle"), jsonString("Mount Fuji")),
                    expectStep("document.body.innerText.includes('静岡県と山梨県の境にそびえる成層火山。')",
                               "the article's text"),
                    expectStep("getComputedStyle(document.body).maxWidth != 'none'",
                               "the shared style sheet was loaded"),
                    clickStep("nav.contents a[href='#z1-0002']"),
                    valueStep("location.hash", jsonString("#z1-0002")),
                    expectStep("(r => r.top >= 0 && r.bottom <= innerHeight)"
                               "(document.getElementById('z1-0002').getBoundingClientRect())",
                               "the section's heading is in view"),
                    screenshotStep(screenshotPath("article.png")),
                });
    appendSteps(steps, followSteps("article a.ref", "/articles/DATA/TEXT/1.html"));
    appendSteps(steps,
                {
                    valueStep(shownText("h1"), jsonString("桜")),
                    valueStep(shownText("article rt"), jsonString("そめいよしの")),
                    expectStep(kRubyAboveItsBase, "the reading above 染井吉野"),
                    expectStep(kMarkupHidden, "the markup hidden at first"),
                    clickStep("label[for='markup']"),
                    expectStep("document.getElementById('markup').checked", "the switch is on"),
                    expectStep("[...document.querySelectorAll('article .tag, article .source')]"
                               ".every(e => e.checkVisibility())",
                               "every tag shown"),
                    expectStep("document.body.innerText.includes('<SBREAK L=2>')", "the tags are text"),
                    valueStep(shownText("h1"), jsonString("<TITLE>桜(さくら)</TITLE>")),
                    expectStep("!document.querySelector('a[rel=prev]')", "the first article has no previous"),
                });
    // さくら, しょうぎ, とうだい, ふじさん, わし.
    const std::vector<std::pair<std::string, std::string>> readingOrder = {
        {"2", "将棋"}, {"4", "灯台"}, {"0", "富士山"}, {"3", "和紙"}};
    for (const auto& [item, title] : readingOrder) {
        appendSteps(steps, followSteps("a[rel=next]", "/articles/DATA/TEXT/" + item + ".html"));
        steps.push_back(valueStep(shownText("h1"), jsonString(title)));
        if (item == "2") {
            steps.push_back(
                expectStep("(u => u && !u.closest('a') && u.innerText == "
                           "'囲碁')(document.querySelector('.ref.unresolved'))"
                           " && !document.querySelector('article a.ref')",
                           "the reference to no rescued article is no link"));
            steps.push_back(expectStep(
                "(u => getComputedStyle(u).textDecorationLine == 'none' && "
                "(n => n && n.checkVisibility() && n.innerText == '（参照先なし）')(u.nextElementSibling))"
                "(document.querySelector('.ref.unresolved'))",
                "it looks like no link, and a note in words says why, with no hover"));
        }
    }
    steps.push_back(expectStep("!document.querySelector('a[rel=next]')", "the last article has no next"));
    appendSteps(steps, followSteps("a[rel=prev]", "/articles/DATA/TEXT/0.html"));
    appendSteps(steps, followSteps("a[rel=next]", "/articles/DATA/TEXT/3.html"));
    appendSteps(steps, followSteps("a[rel=up]", "/index/1-wa.html"));
    steps.push_back(
        valueStep("[...document.querySelectorAll('ul.articles a')].map(a => a.innerText).join(' ')",
                  jsonString("和紙(わし)")));
    appendSteps(steps, followSteps("nav.rows a[href='../index.html']", "/index.html"));
    steps.push_back(valueStep("document.querySelectorAll('ul.rows a').length", "4"));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// The gallery's thumbnails load lazily, as the reader scrolls to them; each
// is decoded once in view, and a click on one opens the picture's page with
// the whole picture.
TEST_F(BrowserTest, TheGalleryShowsEveryThumbnailAndOpensEachPicture) {
    std::string out = rescueSampleDisc();
#ifdef MORN_HAVE_EMF2SVG
    const char* shown = "4";  // two JPEG, two SVG
#else
    const char* shown = "2";
#endif
    // The pictures (scrolled to in turn) that failed to decode, by address.
    const std::string undecoded =
        "(async () => { for (const i of document.images) { i.scrollIntoView();"
        " await Promise.race([i.decode().catch(() => {}), new Promise(r => setTimeout(r, 10000))]); }"
        " return [...document.images].filter(i => !i.complete || i.naturalWidth == 0)"
        ".map(i => i.getAttribute('src')).join(' '); })()";
    std::vector<std::string> steps = {openStep(out + "/index.html")};
    appendSteps(steps,
                followSteps("a[href='pictures/DATA/PICT/index.html']", "/pictures/DATA/PICT/index.html"));
    appendSteps(steps, {
                           valueStep(shownText("h1"), jsonString("Pictures of DATA/PICT")),
                           valueStep("document.querySelectorAll('.gallery img').length", shown),
                           valueStep("[...document.images].filter(i => i.loading != 'lazy').length", "0"),
                           valueStep(undecoded, "\"\""),
                           expectStep("[...document.images].every(i => i.getBoundingClientRect().width > 0)",
                                      "every thumbnail takes room on the page"),
                           screenshotStep(screenshotPath("pictures.png"), true),
                       });
    appendSteps(steps, followSteps(".gallery a[href='view/1a2b0001.jpg.html']",
                                   "/pictures/DATA/PICT/view/1a2b0001.jpg.html"));
    appendSteps(steps, {valueStep(shownText("h1"), jsonString("1a2b0001.jpg")),
                        valueStep("document.querySelector('figure.picture img').getAttribute('src')",
                                  jsonString("../1a2b0001.jpg")),
                        valueStep(undecoded, "\"\"")});
#ifdef MORN_HAVE_EMF2SVG
    appendSteps(steps, followSteps("a[rel=next]", "/pictures/DATA/PICT/view/1a2b0002.emf.html"));
    appendSteps(steps, {valueStep("document.querySelector('figure.picture img').getAttribute('src')",
                                  jsonString("../1a2b0002.svg")),
                        valueStep(undecoded, "\"\"")});
#endif
    appendSteps(steps, followSteps("a[href='../index.html']", "/pictures/DATA/PICT/index.html"));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// On a phone (its width, pixel density, touch and user agent emulated),
// every page is laid out at the phone's width, with no content wider than
// the screen, and text large enough to read without zooming; the links are
// tapped: a row, an article, its contents, every article in turn, the
// index, and a picture of the gallery.
TEST_F(BrowserTest, OnAPhoneThePagesFitTheScreenAndTheirLinksCanBeTapped) {
    std::string out = rescueSampleDisc();
    // Every shown element holding text of its own, with its size when
    // below 14px. Hidden markup is not shown text, and a ruby's reading is
    // by its nature half the size of the text it reads.
    const std::string smallText =
        "[...document.body.querySelectorAll('*')].filter(e => e.checkVisibility() && !e.closest('rt') && "
        "[...e.childNodes].some(n => n.nodeType == 3 && n.textContent.trim())).map(e => "
        "[e.tagName + (e.className ? '.' + e.className : ''), parseFloat(getComputedStyle(e).fontSize)])"
        ".filter(([, size]) => size < 14).map(([what, size]) => what + ' ' + size + 'px').join(', ')";
    auto fits = [&](const std::string& page) {
        return std::vector<std::string>{
            valueStep("innerWidth", "390"),
            expectStep("document.documentElement.scrollWidth <= innerWidth",
                       "nothing wider than the screen on " + page),
            valueStep(smallText, "\"\""),
        };
    };
    std::vector<std::string> steps = {phoneStep(), openStep(out + "/index.html")};
    appendSteps(steps, fits("the index"));
    appendSteps(steps, followSteps("ul.rows a[href='index/1-sa.html']", "/index/1-sa.html"));
    appendSteps(steps, fits("a row"));
    appendSteps(steps, followSteps("ul.articles a[href='../articles/DATA/TEXT/1.html']",
                                   "/articles/DATA/TEXT/1.html"));
    appendSteps(steps, fits("桜"));
    appendSteps(steps, {clickStep("nav.contents a[href='#z1-0002']"),
                        valueStep("location.hash", jsonString("#z1-0002")),
                        screenshotStep(screenshotPath("phone.png"))});
    for (const char* item : {"2", "4", "0", "3"}) {
        appendSteps(steps, followSteps("a[rel=next]", "/articles/DATA/TEXT/" + std::string(item) + ".html"));
        appendSteps(steps, fits("article " + std::string(item)));
    }
    appendSteps(steps, followSteps("nav.article-nav a[href='../../../index.html']", "/index.html"));
    appendSteps(steps,
                followSteps("a[href='pictures/DATA/PICT/index.html']", "/pictures/DATA/PICT/index.html"));
    appendSteps(steps, fits("the gallery"));
    appendSteps(steps, followSteps(".gallery a[href='view/1a2b0001.jpg.html']", "/view/1a2b0001.jpg.html"));
    appendSteps(steps, fits("a picture's page"));
    steps.push_back(
        expectStep("(i => i.complete && i.naturalWidth > 0 && i.getBoundingClientRect().right <= innerWidth)"
                   "(document.querySelector('figure.picture img'))",
                   "the picture shown within the screen"));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// A contents link brings its section's heading to the top of the window,
// on an article long enough to scroll.
TEST_F(BrowserTest, AContentsLinkBringsItsSectionToTheTop) {
    std::string lines;
    for (int line = 0; line < 80; ++line) lines += "Text of the article.<CR>\n";
    std::string out =
        rescueItems({"<TOC><Z1:0001:>[One]</Z1><Z1:0002:>[Two]</Z1></TOC><TITLE>Long</TITLE><BODY>\n" +
                     lines + "<SBREAK L=2><Z1:0001:><BOLD>[One]</BOLD></Z1><CR>\n" + lines +
                     "<SBREAK L=2><Z1:0002:><BOLD>[Two]</BOLD></Z1><CR>\n" + lines + "</BODY>"});
    std::vector<std::string> steps = {openStep(out + "/articles/0.html")};
    for (const std::string id : {"z1-0002", "z1-0001"}) {
        std::string hash = "#";
        hash += id;
        appendSteps(steps, {clickStep("nav.contents a[href='" + hash + "']"),
                            valueStep("location.hash", jsonString(hash)),
                            expectStep("scrollY > 0 && Math.abs(document.getElementById('" + id +
                                           "').getBoundingClientRect().top) < 2",
                                       "the heading of " + id + " at the top")});
    }
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// Script and quotes in an article are its text: nothing runs, and a tag
// outside the known vocabulary stays on the page, shown without the switch.
TEST_F(BrowserTest, ScriptAndQuotesInAnArticleAreText) {
    std::string out =
        rescueItems({"<TITLE>\"Q\" <script>document.title='owned'</script></TITLE>"
                     "<script>document.body.innerHTML='owned'</script>"});
    ScenarioRun run = runBrowserScenario({
        openStep(out + "/articles/0.html"),
        valueStep("document.querySelectorAll('script').length", "0"),
        valueStep("document.title", jsonString("\"Q\" document.title='owned'")),
        valueStep(shownText("h1"), jsonString("\"Q\" <script>document.title='owned'</script>")),
        expectStep("document.body.innerText.includes(\"<script>document.body.innerHTML='owned'</script>\")",
                   "the unknown tags shown as text"),
        expectStep("!document.body.innerText.includes('<TITLE>')", "the known tags hidden"),
    });
    EXPECT_TRUE(run.passed) << run.output;
}

}  // namespace
}  // namespace morn::all
