// The pages in a real browser: headless Chromium opens them from the disk,
// as a reader would, and the tests click (or, on a phone, tap) their links
// from the first page opened on, and read what the browser rendered, where
// it laid it out and how large, through the driver of
// tests/support/browser.py. Where Chromium is not installed the tests say
// they were skipped.
// Their screenshots are taken and checked to be pictures; those of the
// README come from tools/make-screenshots.sh, through the same driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "allmorn_test_support.h"
#include "browser_scenario.h"
#include "reading_order.h"
#include "search_index.h"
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
using morn::test::scriptsOffStep;
using morn::test::shownText;
using morn::test::TempDir;
using morn::test::typeStep;
using morn::test::valueStep;
using morn::test::waitStep;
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

    std::string rescueItems(const std::vector<std::string>& texts, std::vector<std::string> options = {}) {
        test::writeItemArchive(scratch_.file("disc"), texts);
        options.push_back(scratch_.file("disc"));
        options.push_back(scratch_.file("out"));
        ProgramRun run = test::runAllmorn(options);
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
                  jsonString("さ行 た行 は行 わ行")),
        // Named by the title of its first article, as the disc names nothing else.
        valueStep(shownText("h1"), jsonString("富士山(ふじさん)")),
        valueStep("[...document.querySelectorAll('h2')].map(h => h.textContent).join(' ')",
                  jsonString("記事 (5) 図版 複合ファイル")),
        screenshotStep(screenshotPath("index.png")),
    };
    appendSteps(steps, followSteps("ul.rows a[href='index/1-sa.html']", "/index/1-sa.html"));
    steps.push_back(
        valueStep("[...document.querySelectorAll('ul.articles a')].map(a => a.innerText).join(' ')",
                  jsonString("さくら【桜】 しょうぎ【将棋】")));
    appendSteps(steps, followSteps("nav.rows a[href='../index/1-ha.html']", "/index/1-ha.html"));
    appendSteps(steps, {valueStep(shownText("h1"), jsonString("は行")),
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
                    valueStep(shownText("label[for='markup']"), jsonString("タグを表示")),
                    valueStep(shownText("nav.article-nav a[href$='index.html']"), jsonString("索引")),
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
    appendSteps(steps, followSteps("a[rel=up]", "/index/1-wa.html#i3"));
    steps.push_back(
        valueStep("[...document.querySelectorAll('ul.articles a')].map(a => a.innerText).join(' ')",
                  jsonString("わし【和紙】")));
    steps.push_back(valueStep("document.querySelector(':target a').getAttribute('href')",
                              jsonString("../articles/DATA/TEXT/3.html")));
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
                           valueStep(shownText("h1"), jsonString("DATA/PICT の図版")),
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
    // Every link a finger taps, and the switch, that is smaller than 44px
    // either way (an article's own links are words of its text, as on paper).
    const std::string smallTargets =
        "[...document.querySelectorAll('nav a, nav span, ul.rows a, ul.parts a, ul.articles a, "
        "ul.pictures a, ul.storages a, label.markup-switch')].filter(e => e.checkVisibility()).map(e => "
        "[e.textContent, "
        "e.getBoundingClientRect()]).filter(([, r]) => r.width < 44 || r.height < 44)"
        ".map(([text, r]) => text + ' ' + Math.round(r.width) + 'x' + Math.round(r.height)).join(', ')";
    // Japanese is never slanted.
    const std::string italic =
        "[...document.body.querySelectorAll('*')].filter(e => getComputedStyle(e).fontStyle != 'normal')"
        ".map(e => e.tagName + '.' + e.className).join(', ')";
    auto fits = [&](const std::string& page) {
        return std::vector<std::string>{
            valueStep("innerWidth", "390"),
            expectStep("document.documentElement.scrollWidth <= innerWidth",
                       "nothing wider than the screen on " + page),
            valueStep(smallText, "\"\""),
            valueStep(smallTargets, "\"\""),
            valueStep(italic, "\"\""),
        };
    };
    std::vector<std::string> steps = {phoneStep(), openStep(out + "/index.html")};
    appendSteps(steps, fits("the index"));
    appendSteps(steps, followSteps("ul.rows a[href='index/1-sa.html']", "/index/1-sa.html"));
    appendSteps(steps, fits("a row"));
    appendSteps(steps, followSteps("ul.articles a[href='../articles/DATA/TEXT/1.html']",
                                   "/articles/DATA/TEXT/1.html"));
    appendSteps(steps, fits("桜"));
    // A ruby's reading stays large enough to read.
    steps.push_back(
        expectStep("parseFloat(getComputedStyle(document.querySelector('article rt')).fontSize) >= 12",
                   "the ruby's reading at 12px at least"));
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

// An article's "up" link lands on its own entry of a long index page, in
// view, not at the top of the list.
TEST_F(BrowserTest, TheUpLinkLandsOnTheArticlesOwnEntry) {
    std::vector<std::string> texts;
    for (int item = 0; item < 300; ++item) {
        char reading[8];
        std::snprintf(reading, sizeof reading, "%03d", item);
        // か (in code page 932, as the disc holds it) and a number.
        texts.push_back("<TITLE>\x82\xa9" + std::string(reading) + "</TITLE><BODY>text<CR></BODY>");
    }
    std::string out = rescueItems(texts);
    std::vector<std::string> steps = {openStep(out + "/articles/250.html")};
    appendSteps(steps, followSteps("a[rel=up]", "/index/1-ka.html#i250"));
    steps.push_back(
        // A pixel's fraction either way is layout's rounding.
        waitStep("scrollY > 0 && (r => r.top > -1 && r.bottom < innerHeight + 1)"
                 "(document.getElementById('i250').getBoundingClientRect())",
                 "the entry of article 250 in view"));
    steps.push_back(valueStep("document.querySelector(':target a').getAttribute('href')",
                              jsonString("../articles/250.html")));
    steps.push_back(screenshotStep(screenshotPath("up.png")));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// With --lang en the pages' own words are English, on every kind of page,
// and the rescue is named by --title; the disc's words stay as they are.
TEST_F(BrowserTest, WithLangEnThePagesOwnWordsAreEnglish) {
    // 柿 and かき in code page 932.
    std::string out =
        rescueItems({"<TITLE>\x8a\x60</TITLE><YOMI1>\x82\xa9\x82\xab</YOMI1><BODY>text<CR></BODY>"},
                    {"--lang", "en", "--title", "Heibonsha"});
    std::vector<std::string> steps = {
        openStep(out + "/index.html"),
        valueStep(shownText("h1"), jsonString("Heibonsha")),
        valueStep("document.title", jsonString("Heibonsha")),
        valueStep("[...document.querySelectorAll('h2, ul.rows a')].map(e => e.textContent).join(' | ')",
                  jsonString("Articles (1) | か row")),
        expectStep("!/[索引記事図版]/.test(document.body.innerText)", "no Japanese label"),
    };
    appendSteps(steps, followSteps("ul.rows a", "/index/1-ka.html"));
    appendSteps(steps, {valueStep(shownText("nav.rows a[href$='index.html']"), jsonString("index")),
                        valueStep(shownText("ul.articles a"), jsonString("かき【柿】"))});
    appendSteps(steps, followSteps("ul.articles a", "/articles/0.html"));
    appendSteps(steps, {valueStep(shownText("label[for='markup']"), jsonString("show markup")),
                        valueStep(shownText("a[rel=up]"), jsonString("か row"))});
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
        valueStep("[...document.scripts].map(s => s.getAttribute('src')).join(' ')",
                  jsonString("../search/search.js")),
        valueStep("document.title", jsonString("\"Q\" document.title='owned'")),
        valueStep(shownText("h1"), jsonString("\"Q\" <script>document.title='owned'</script>")),
        expectStep("document.body.innerText.includes(\"<script>document.body.innerHTML='owned'</script>\")",
                   "the unknown tags shown as text"),
        expectStep("!document.body.innerText.includes('<TITLE>')", "the known tags hidden"),
    });
    EXPECT_TRUE(run.passed) << run.output;
}

// Two encyclopaedias, A and B, with the same 柿 in both, for the search box.
class SearchBoxTest : public BrowserTest {
protected:
    std::string rescueTwoEncyclopaedias() {
        auto texts = [](const std::vector<std::string>& titles) {
            std::vector<std::string> items;
            for (const std::string& title : titles)
                items.push_back(test::toCp932("<TITLE>" + title + "</TITLE><BODY>本文</BODY>"));
            return items;
        };
        test::writeItemArchive(scratch_.file("disc/A"),
                               texts({"柿(かき)", "カキフライ", "牡蠣(かき)", "DNA", "渋柿(しぶがき)"}));
        test::writeItemArchive(scratch_.file("disc/B"), texts({"柿(かき)", "梨(なし)"}));
        ProgramRun run = test::runAllmorn({scratch_.file("disc"), scratch_.file("out")});
        EXPECT_EQ(run.status, 0) << run.err;
        return scratch_.file("out");
    }
};

// What the results list: each as its link says it, with the encyclopaedia
// where one is named.
const char kResults[] =
    "[...document.querySelectorAll('.search-results li')].map(li => li.querySelector('a').textContent +"
    " (li.querySelector('.search-book') ? ' ' + li.querySelector('.search-book').textContent : ''))"
    ".join(' / ')";

std::vector<std::string> searchSteps(const std::string& mode, const std::string& query,
                                     const std::string& results) {
    return {
        clickStep("form.search input[value=" + mode + "]"), typeStep("form.search input[type=search]", query),
        waitStep(std::string(kResults) + " == " + jsonString(results), mode + " " + query + ": " + results)};
}

// From the top page and from an article two directories down, a reader
// types into the box: by prefix, exactly and by suffix, in katakana for
// hiragana readings and in hiragana for a katakana title, in full width
// and half width; results read as a dictionary's entries, say which
// encyclopaedia a title shared by two is from, say when nothing matches,
// and lead to the articles.
TEST_F(SearchBoxTest, AReaderFindsArticlesByPrefixExactlyAndBySuffixFromAnyPage) {
    std::string out = rescueTwoEncyclopaedias();
    std::vector<std::string> steps = {
        openStep(out + "/index.html"),
        expectStep("document.querySelector('form.search').checkVisibility()", "the box is shown"),
        valueStep("[...document.querySelectorAll('form.search label')].map(l => l.textContent).join(' ')",
                  jsonString("前方一致 完全一致 後方一致")),
        valueStep(shownText("form.search button"), jsonString("検索")),
    };
    appendSteps(steps,
                searchSteps("prefix", "カキ", "かき【柿】 A / かき【牡蠣】 / かき【柿】 B / カキフライ"));
    steps.push_back(screenshotStep(screenshotPath("search.png")));
    appendSteps(steps, searchSteps("exact", "かき", "かき【柿】 A / かき【牡蠣】 / かき【柿】 B"));
    appendSteps(steps, searchSteps("exact", "かきふらい", "カキフライ"));
    appendSteps(steps, searchSteps("exact", "ＤＮＡ", "DNA"));
    appendSteps(steps, searchSteps("prefix", "ｄｎ", "DNA"));
    appendSteps(steps, searchSteps("suffix", "ｶﾞｷ", "しぶがき【渋柿】"));
    appendSteps(steps, searchSteps("suffix", "柿", "かき【柿】 A / かき【柿】 B / しぶがき【渋柿】"));
    appendSteps(steps, {typeStep("form.search input[type=search]", "ぬ"),
                        waitStep(shownText(".search-results") + " == '該当なし'", "no match says so")});
    appendSteps(steps, searchSteps("prefix", "ナシ", "なし【梨】"));
    appendSteps(steps, followSteps(".search-results a", "/articles/B/1.html"));
    steps.push_back(valueStep(shownText("h1"), jsonString("梨")));
    appendSteps(steps, searchSteps("suffix", "がき", "しぶがき【渋柿】"));
    appendSteps(steps, followSteps(".search-results a", "/articles/A/4.html"));
    steps.push_back(valueStep(shownText("h1"), jsonString("渋柿")));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
    expectScreenshotsTaken();
}

// With scripts off the box takes no room and does nothing, and the pages
// still lead from the index through a row to the articles and along them.
TEST_F(SearchBoxTest, WithScriptsOffThePagesStillNavigate) {
    std::string out = rescueTwoEncyclopaedias();
    std::vector<std::string> steps = {
        scriptsOffStep(),
        openStep(out + "/index.html"),
        expectStep("!document.querySelector('form.search').checkVisibility()", "the box is hidden"),
    };
    appendSteps(steps, followSteps("ul.rows a[href='index/1-ka.html']", "/index/1-ka.html"));
    appendSteps(steps, followSteps("ul.articles a[href='../articles/A/0.html']", "/articles/A/0.html"));
    appendSteps(steps,
                {valueStep(shownText("h1"), jsonString("柿")),
                 expectStep("!document.querySelector('form.search').checkVisibility()", "hidden here too")});
    appendSteps(steps, followSteps("a[rel=next]", "/articles/A/2.html"));
    steps.push_back(valueStep(shownText("h1"), jsonString("牡蠣")));
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// Five イカ whose keys lie across the end of the first chunk are all found,
// from both chunks, whichever way they are searched; a hundred results
// at most are listed, and then the list says there are more.
TEST_F(SearchBoxTest, ResultsOnBothSidesOfAChunksEndAreAllFound) {
    std::vector<std::string> titles;
    const size_t before = kKeysPerSearchChunk - 2;
    for (size_t at = 0; at < before; ++at) titles.push_back("ア" + std::to_string(1000 + at));
    for (int at = 0; at < 5; ++at) titles.push_back("イカ");
    for (int at = 0; at < 100; ++at) titles.push_back("ウ" + std::to_string(1000 + at));
    std::vector<std::string> texts;
    for (const std::string& title : titles) texts.push_back(test::toCp932("<TITLE>" + title + "</TITLE>"));
    std::string out = rescueItems(texts);
    const std::string found =
        "new Set([...document.querySelectorAll('.search-results a')].map(a => a.getAttribute('href'))).size";
    std::vector<std::string> steps = {openStep(out + "/index.html")};
    for (const char* mode : {"exact", "prefix", "suffix"}) {
        const std::string query = std::string(mode) == "suffix"  ? "カ"
                                  : std::string(mode) == "exact" ? "いか"
                                                                 : "い";
        appendSteps(steps, searchSteps(mode, query, "イカ / イカ / イカ / イカ / イカ"));
        steps.push_back(valueStep(found, "5"));
    }
    appendSteps(steps, {clickStep("form.search input[value=prefix]"),
                        typeStep("form.search input[type=search]", "ア"),
                        waitStep(shownText(".search-results p") + " == '以下省略'", "more than a hundred"),
                        valueStep(found, "100")});
    ScenarioRun run = runBrowserScenario(steps);
    EXPECT_TRUE(run.passed) << run.output;
}

// Quotes, a backslash and what would end a script in a title reach the
// browser as the title's text: found as it is, shown as text, run never.
TEST_F(SearchBoxTest, QuotesAndBackslashesInATitleAreFoundAsText) {
    std::string out = rescueItems(
        {"<TITLE>\"Q\" \\'); document.title='owned'; ('</TITLE>本文", "<TITLE>x\\u0022</script></TITLE>"});
    ScenarioRun run = runBrowserScenario({
        openStep(out + "/index.html"), typeStep("form.search input[type=search]", "\"q\" \\"),
        waitStep(std::string(kResults) + " == " + jsonString("\"Q\" \\'); document.title='owned'; ('"),
                 "the title as it is"),
        typeStep("form.search input[type=search]", "X\\u"),
        waitStep(std::string(kResults) + " == " + jsonString("x\\u0022"), "an escape's text is text"),
        // The index is named by its first article, and the page's title stays it.
        valueStep("document.title", jsonString("\"Q\" \\'); document.title='owned'; ('")),
        valueStep("document.querySelectorAll('.search-results *').length", "3"),  // ul, li, a
    });
    EXPECT_TRUE(run.passed) << run.output;
}

// The script folds what a reader types as foldForSearch folded the keys it
// looks them up by: the two agree on every rule.
TEST_F(SearchBoxTest, TheScriptFoldsAsTheRescueFolds) {
    std::string out = rescueTwoEncyclopaedias();
    std::vector<std::string> texts = {
        "カタカナ", "ｶﾞｷﾞｸﾞｹﾞｺﾞ",       "ﾊﾟﾋﾟﾌﾟ", "ｳﾞｧｲｵﾘﾝ",      "ｰｯｬ",  "ヴヵヶ",
        "ヽヾ",     "か\u3099は\u309A", "が゛",   "ﾞｱﾞ",          "あ゛", "ＡＢＣ０９！～",
        "ABCxyz",   "全角\u3000空白",   "ｶ",      "\U0001F600𠀋", "ｦﾝ",   "ー〜",
    };
    // And every half-width katakana, every full-width sign and every
    // katakana, each range as one text.
    auto range = [](char32_t first, char32_t last) {
        std::string text;
        for (char32_t c = first; c <= last; ++c) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        return text;
    };
    texts.push_back(range(0xFF61, 0xFF9F));
    texts.push_back(range(0xFF01, 0xFF5E));
    texts.push_back(range(0x30A0, 0x30FF));
    std::string cases = "[", folded = "[";
    for (const std::string& text : texts) {
        if (cases.size() > 1) cases += ',', folded += ',';
        cases += jsonString(text);
        folded += jsonString(foldForSearch(text));
    }
    ScenarioRun run = runBrowserScenario({
        openStep(out + "/index.html"),
        waitStep("typeof mornSearch == 'object'", "the script has run"),
        valueStep(cases + "].map(mornSearch.fold)", folded + "]"),
    });
    EXPECT_TRUE(run.passed) << run.output;
}

}  // namespace
}  // namespace morn::all
