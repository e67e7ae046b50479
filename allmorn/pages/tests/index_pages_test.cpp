// The index pages: reading order, one page per kana row and encyclopaedia,
// no page over the limit, every article two clicks from the top, every
// link leading to something written, and nothing from the data as markup.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "allmorn_test_support.h"
#include "index_pages.h"

namespace morn::all {
namespace {

using test::percentDecoded;

// The label doubles as the page path without its ending: entry("T", 3, "Zeta") has label
// articles/T/3 and page articles/T/3.html. The tests tell entries apart by label or page, so a
// directory and number pair must not be repeated within one test.
IndexEntry entry(const std::string& directory, size_t number, const std::string& title,
                 const std::string& reading = "") {
    std::string label = "articles/" + directory + "/" + std::to_string(number);
    return {title, reading, label + ".html", label};
}

// Labels in the present order of the entries, so that a whole sort result can be compared in one
// expectation.
std::vector<std::string> labelsOf(const Encyclopaedia& encyclopaedia) {
    std::vector<std::string> labels;
    for (const IndexEntry& indexed : encyclopaedia.entries) labels.push_back(indexed.label);
    return labels;
}

// The pointer leads into plan.pages and holds only as long as the plan lives with its pages
// unchanged. Returns null when no page has exactly this path.
const IndexPage* findPage(const IndexPlan& plan, const std::string& path) {
    for (const IndexPage& page : plan.pages)
        if (page.path == path) return &page;
    return nullptr;
}

// Where a relative href on the page at `from` leads, as a path from the
// output directory; "!" when it climbs out of it or is not relative.
std::string resolve(const std::string& from, const std::string& href) {
    // The colon is looked for before decoding, so that only a literal one in the href counts as a
    // scheme such as http: and not one written as an escape.
    if (href.find(':') != std::string::npos || href.starts_with("/")) return "!";
    std::vector<std::string> parts;
    size_t slash = from.rfind('/');
    std::string path = (slash == std::string::npos ? "" : from.substr(0, slash + 1)) + percentDecoded(href);
    size_t start = 0;
    // Start may equal the size when the path is empty or ends in a slash; that round sees one
    // empty part, which is dropped. After the last part start is size + 1, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // With nothing left to go up from, the link leaves the output directory. Checking at
            // each step also catches a path that climbs out and comes back in.
            if (parts.empty()) return "!";
            parts.pop_back();
        } else if (part != "." && !part.empty()) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& part : parts) resolved += (resolved.empty() ? "" : "/") + part;
    // The closing slash is lost in the split and put back here, since a link to a directory is
    // compared with a target that ends in a slash.
    if (path.ends_with("/")) resolved += "/";
    return resolved;
}

// A plain text scan, not a parser: it takes what stands between the quotes as written, without
// undoing HTML escapes. It relies on hrefs being written with double quotes and on no raw quote
// inside the value.
std::vector<std::string> hrefsOf(const std::string& html) {
    std::vector<std::string> hrefs;
    for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
        // Six is the length of the searched text, href=" with its opening quote.
        size_t start = at + 6;
        hrefs.push_back(html.substr(start, html.find('"', start) - start));
    }
    return hrefs;
}

// The number of articles an index page lists.
size_t listedCount(const std::string& html) {
    // Limits the count to the first list of class articles, so that items of navigation or part
    // lists are left out. A page without such a list counts as 0.
    size_t start = html.find("<ul class=\"articles\">");
    if (start == std::string::npos) return 0;
    size_t end = html.find("</ul>", start);
    size_t count = 0;
    // The space after li matters: it matches items that carry an attribute, as the articles do
    // with their id, and passes over a bare li. When no further item exists, find gives npos, the
    // largest size_t, which is never below end, so the same condition ends the loop.
    for (size_t at = html.find("<li ", start); at < end; at = html.find("<li ", at + 1)) ++count;
    return count;
}

// Every link of every page resolves to a page of the plan or to something
// the rest of the rescue writes, and every article is reached from the top
// page in two clicks, on the page listedOn names.
void expectWholeIndex(const IndexPlan& plan, const std::vector<Encyclopaedia>& encyclopaedias,
                      const std::vector<IndexedPictures>& pictures = {},
                      const std::vector<IndexedStorage>& storages = {}) {
    // Guards the call of front() below. A failed ASSERT leaves only this helper; the test that
    // called it runs on.
    ASSERT_FALSE(plan.pages.empty());
    EXPECT_EQ(plan.pages.front().path, "index.html");
    // Files the pages may link to although the plan has no page for them.
    std::set<std::string> targets = {"style.css", "report.txt"};
    std::set<std::string> indexPages;
    // The second member of the insert result is false for a path already present; two pages of one
    // path could not both be written.
    for (const IndexPage& page : plan.pages) EXPECT_TRUE(indexPages.insert(page.path).second) << page.path;
    std::set<std::string> articlePages;
    for (const Encyclopaedia& encyclopaedia : encyclopaedias)
        for (const IndexEntry& indexed : encyclopaedia.entries) articlePages.insert(indexed.page);
    for (const IndexedPictures& archive : pictures) targets.insert(archive.page);
    // Links to a storage name its directory with a closing slash, and resolve keeps that slash, so
    // the target needs it too.
    for (const IndexedStorage& storage : storages) targets.insert(storage.directory + "/");

    // Resolved targets by the page that links them. It is filled for the whole plan first, because
    // the two-click check below looks up both the top page and the listing page.
    std::map<std::string, std::set<std::string>> linksFrom;
    for (const IndexPage& page : plan.pages) {
        // Counted from the HTML, not from listedOn, so the limit is checked on what a reader is
        // really given.
        EXPECT_LE(listedCount(page.html), kMostArticlesPerIndexPage) << page.path;
        for (const std::string& href : hrefsOf(page.html)) {
            std::string target = resolve(page.path, href);
            EXPECT_TRUE(targets.count(target) || indexPages.count(target) || articlePages.count(target))
                << page.path << " links " << href;
            linksFrom[page.path].insert(target);
        }
    }
    // listedOn and anchors run parallel to the encyclopaedias and, one level down, to their
    // entries. These size checks, with the two inside the loop, keep the indexing below in range.
    ASSERT_EQ(plan.listedOn.size(), encyclopaedias.size());
    ASSERT_EQ(plan.anchors.size(), encyclopaedias.size());
    // Pointers into plan.pages stay good here because the plan is const and its vector cannot
    // move.
    std::map<std::string, const IndexPage*> pageAt;
    for (const IndexPage& page : plan.pages) pageAt[page.path] = &page;
    for (size_t at = 0; at < encyclopaedias.size(); ++at) {
        const Encyclopaedia& encyclopaedia = encyclopaedias[at];
        ASSERT_EQ(plan.listedOn[at].size(), encyclopaedia.entries.size());
        ASSERT_EQ(plan.anchors[at].size(), encyclopaedia.entries.size());
        for (size_t index = 0; index < encyclopaedia.entries.size(); ++index) {
            const std::string& listing = plan.listedOn[at][index];
            // Its id is on that page, on the entry that links it.
            ASSERT_TRUE(pageAt.count(listing)) << listing;
            // Id and link are searched as one string, such as li id="i1" followed directly by its
            // a href, so an id on one item and the link on another would not pass.
            const std::string entryStart = "<li id=\"" + plan.anchors[at][index] + "\"><a href=\"";
            const std::string& html = pageAt[listing]->html;
            const size_t found = html.find(entryStart);
            EXPECT_NE(found, std::string::npos) << listing << " has no " << plan.anchors[at][index];
            // The expectation above does not stop the function, and npos plus a length would wrap
            // round to a small, wrong position.
            if (found != std::string::npos) {
                const size_t href = found + entryStart.size();
                // The href on this very item must lead to the article, not merely some href on the
                // page.
                EXPECT_EQ(resolve(listing, html.substr(href, html.find('"', href) - href)),
                          encyclopaedia.entries[index].page);
            }
            // First click, from the top to the listing page; the next check is the second, from
            // there to the article. Looking up a page without links creates an empty set, so the
            // check fails plainly instead of breaking.
            EXPECT_TRUE(linksFrom["index.html"].count(listing)) << listing << " is not linked from the top";
            EXPECT_TRUE(linksFrom[listing].count(encyclopaedia.entries[index].page))
                << listing << " does not list " << encyclopaedia.entries[index].page;
        }
    }
}

// Covers where a reading comes from and how it is compared: given outright, taken from brackets in
// the title (ふじさん), or the title itself. ヴ files under う, が with か, and leading marks are skipped,
// so 、、みかん stands at み. かめら and カメラ compare equal, and 4 stays before 7.
TEST(IndexOrder, SortsByReadingKeepingTiesInDiscOrder) {
    Encyclopaedia encyclopaedia{"DATA/TEXT",
                                {entry("T", 0, "鎌倉", "かまくら"), entry("T", 1, "Zeta"),
                                 entry("T", 2, "富士山(ふじさん)"), entry("T", 3, "学校", "がっこう"),
                                 entry("T", 4, "かめら"), entry("T", 5, ""), entry("T", 6, "ヴァイオリン"),
                                 entry("T", 7, "カメラ", "カメラ"), entry("T", 8, "蜜柑", "、、みかん")}};
    sortIntoReadingOrder(encyclopaedia);
    // Untitled 5 is filed by its label, "articles/…", among the Latin.
    EXPECT_EQ(labelsOf(encyclopaedia),
              (std::vector<std::string>{"articles/T/6", "articles/T/3", "articles/T/0", "articles/T/4",
                                        "articles/T/7", "articles/T/2", "articles/T/8", "articles/T/5",
                                        "articles/T/1"}));
}

TEST(IndexPages, OnePagePerRowWithTheJumpBar) {
    std::vector<Encyclopaedia> encyclopaedias = {
        {".",
         {entry("T", 0, "愛", "あい"), entry("T", 1, "学校", "がっこう"), entry("T", 2, "和紙", "わし"),
          entry("T", 3, "Zeta"), entry("T", 4, "鎌倉", "かまくら")}}};
    // Sorted before planning, because listedOn and anchors follow the order the entries have when
    // planIndex is called. Here that becomes 0, 1, 4, 2, 3.
    sortIntoReadingOrder(encyclopaedias[0]);
    IndexPlan plan = planIndex(encyclopaedias, {}, {});
    std::vector<std::string> paths;
    for (const IndexPage& page : plan.pages) paths.push_back(page.path);
    // The top page comes first, then the rows in kana order with the Latin titles last. Rows
    // without entries, such as さ, get no page.
    EXPECT_EQ(paths, (std::vector<std::string>{"index.html", "index/1-a.html", "index/1-ka.html",
                                               "index/1-wa.html", "index/1-other.html"}));
    EXPECT_EQ(plan.listedOn[0],
              (std::vector<std::string>{"index/1-a.html", "index/1-ka.html", "index/1-ka.html",
                                        "index/1-wa.html", "index/1-other.html"}));
    // The bar links rows that have a page, marks the current one, and shows an empty row as a span
    // without a link. Its hrefs begin with ../ because row pages lie one directory below the top.
    const std::string& ka = findPage(plan, "index/1-ka.html")->html;
    EXPECT_NE(
        ka.find("<nav class=\"rows\"><a href=\"../index.html\">索引</a> <a href=\"../index/1-a.html\">あ</a> "
                "<a href=\"../index/1-ka.html\" aria-current=\"page\">か</a> <span>さ</span>"),
        std::string::npos)
        << ka;
    EXPECT_NE(ka.find("href=\"../style.css\""), std::string::npos);
    // がっこう before かまくら, each as a dictionary has it, with its id.
    size_t gakkou = ka.find(
        "<li id=\"i1\"><a href=\"../articles/T/1.html\"><span "
        "class=\"reading\">がっこう</span>【学校】</a></li>");
    size_t kamakura = ka.find("<span class=\"reading\">かまくら</span>【鎌倉】");
    // A missing がっこう gives npos and fails here, but a missing かまくら would let this pass, hence the
    // next check.
    EXPECT_LT(gakkou, kamakura);
    EXPECT_NE(kamakura, std::string::npos);
    // One encyclopaedia: no heading of its own, straight to its rows.
    const std::string& top = plan.pages[0].html;
    EXPECT_EQ(top.find("<h3>"), std::string::npos);
    EXPECT_NE(top.find("<a href=\"index/1-ka.html\">か行</a> (2)"), std::string::npos);
    EXPECT_NE(top.find("<a href=\"index/1-other.html\">その他</a> (1)"), std::string::npos);
    EXPECT_NE(top.find("<h1>百科事典</h1>"), std::string::npos);
    // The ids keep the number of the article and not its place in the list: after sorting, article
    // 4 is third and still i4.
    EXPECT_EQ(plan.anchors[0], (std::vector<std::string>{"i0", "i1", "i4", "i2", "i3"}));
    EXPECT_NE(top.find("<a href=\"report.txt\">"), std::string::npos);
    expectWholeIndex(plan, encyclopaedias);
}

// An entry reads as in a dictionary: the reading, then the title in
// brackets, without the reading it repeats; a title that is its own
// reading stands alone.
TEST(IndexPages, EntriesReadAsInADictionary) {
    // Brackets of either width may hold the reading. Kana script makes no difference, so カメラ read
    // かめら stands alone. An untitled entry shows its label instead, and the title is escaped inside
    // the brackets.
    const struct {
        IndexEntry entry;
        const char* shown;
    } cases[] = {
        {entry("T", 0, "柿", "かき"), "<span class=\"reading\">かき</span>【柿】"},
        {entry("T", 1, "富士山(ふじさん)", "ふじさん"), "<span class=\"reading\">ふじさん</span>【富士山】"},
        {entry("T", 2, "富士山（ふじさん）"), "<span class=\"reading\">ふじさん</span>【富士山】"},
        {entry("T", 3, "カメラ", "かめら"), "カメラ"},
        {entry("T", 4, "かめら"), "かめら"},
        {entry("T", 5, "", "ひ"), "<span class=\"reading\">ひ</span>【articles/T/5】"},
        {entry("T", 6, "Zeta"), "Zeta"},
        {entry("T", 7, "<b>", "び"), "<span class=\"reading\">び</span>【&lt;b&gt;】"},
        {entry("T", 8, ""), "articles/T/8"},
    };
    for (const auto& [indexed, shown] : cases) {
        IndexPlan plan = planIndex({{".", {indexed}}}, {}, {});
        // One entry gives the top page and a single row page, which makes pages[1] the page to
        // look at.
        ASSERT_EQ(plan.pages.size(), 2u);
        // The end of the opening tag and the closing tags are part of the search, so extra text on
        // either side, such as a needless reading, fails.
        const std::string expected = "\">" + std::string(shown) + "</a></li>";
        EXPECT_NE(plan.pages[1].html.find(expected), std::string::npos) << plan.pages[1].html;
    }
}

// 2,500 entries of the か row: か 600 (with が), き 300, く 150, け 50 and
// こ 1,400 (with ご). Neighbours share pages up to the limit; こ alone
// needs two, cut by its second kana (こあ–こえ 936, こお–こん 464).
TEST(IndexPages, ALongRowIsCutByItsNextKana) {
    // か with が and き make 900; く would bring that to 1,050, over the limit of 1,000, so a new page
    // starts. く and け make 200, and こ with its 1,400 cannot join them.
    const std::pair<const char*, size_t> letters[] = {{"か", 500}, {"が", 100},  {"き", 300}, {"く", 150},
                                                      {"け", 50},  {"こ", 1000}, {"ご", 400}};
    const char* const tails[] = {"あ", "い", "う", "え", "お", "ん"};
    Encyclopaedia encyclopaedia{"DATA/TEXT", {}};
    for (const auto& [letter, count] : letters) {
        for (size_t at = 0; at < count; ++at) {
            // The second kana changes with each entry and the third after every six: at = 7 gives
            // かいい. For こ and ご together, あ to え come 167 + 67 = 234 times each, 936 in all; お and
            // ん come 166 + 66 = 232 times each, 464 in all. A fifth kana on the first page would
            // make 1,168.
            std::string reading = std::string(letter) + tails[at % 6] + tails[at / 6 % 6];
            encyclopaedia.entries.push_back(entry("T", encyclopaedia.entries.size(), "x", reading));
        }
    }
    std::vector<Encyclopaedia> encyclopaedias = {encyclopaedia};
    sortIntoReadingOrder(encyclopaedias[0]);
    IndexPlan plan = planIndex(encyclopaedias, {}, {});

    // Counts by what the plan says; the loop below then compares each count with the items really
    // on that page.
    std::map<std::string, size_t> listed;
    for (const std::string& path : plan.listedOn[0]) ++listed[path];
    EXPECT_EQ(listed, (std::map<std::string, size_t>{{"index/1-ka.html", 900},
                                                     {"index/1-ka-2.html", 200},
                                                     {"index/1-ka-3.html", 936},
                                                     {"index/1-ka-4.html", 464}}));
    for (const auto& [path, count] : listed)
        EXPECT_EQ(listedCount(findPage(plan, path)->html), count) << path;
    // Every entry on exactly one page.
    std::map<std::string, size_t> pagesListing;
    // The top page is skipped as it lists pages, not articles. Links of the navigation are counted
    // too, but do no harm: only article pages are looked up afterwards.
    for (const IndexPage& page : plan.pages)
        if (page.path != "index.html")
            for (const std::string& href : hrefsOf(page.html)) ++pagesListing[resolve(page.path, href)];
    for (const IndexEntry& indexed : encyclopaedias[0].entries) EXPECT_EQ(pagesListing[indexed.page], 1u);

    const std::string& top = plan.pages[0].html;
    EXPECT_NE(top.find("<a href=\"index/1-ka.html\">か–き</a> (900)"), std::string::npos) << top;
    EXPECT_NE(top.find("<a href=\"index/1-ka-2.html\">く–け</a> (200)"), std::string::npos);
    // A row cut into several pages shows its name and total without a link, and the parts follow
    // as a list below it.
    EXPECT_NE(top.find("<li>か行 (2500)\n<ul class=\"parts\">"), std::string::npos);
    EXPECT_NE(top.find("<a href=\"index/1-ka-3.html\">こあ–こえ</a> (936)"), std::string::npos);
    EXPECT_NE(top.find("<a href=\"index/1-ka-4.html\">こお–こん</a> (464)"), std::string::npos);
    EXPECT_NE(findPage(plan, "index/1-ka-4.html")->html.find("<h1>か行 こお–こん</h1>"), std::string::npos);
    EXPECT_NE(findPage(plan, "index/1-ka-2.html")->html.find("<nav class=\"parts\">"), std::string::npos);
    expectWholeIndex(plan, encyclopaedias);
}

// A letter too long for a page is cut by the kana after it, and again by
// the next where that is not enough; only one reading too common for a
// page goes on numbered pages. か: かあ… 300, かき… 1,500 (かきあ… to
// かきん…, 250 each), かさ… 400; さ: 1,200 of さくら.
TEST(IndexPages, ALetterTooLongForAPageIsCutByTheKanaAfterIt) {
    const char* const tails[] = {"あ", "い", "う", "え", "お", "ん"};
    Encyclopaedia encyclopaedia{"DATA/TEXT", {}};
    // The number is the count of entries so far, read before the new one is added, so labels run
    // on from 0 across the calls and stay unique.
    auto add = [&](const std::string& reading) {
        encyclopaedia.entries.push_back(entry("T", encyclopaedia.entries.size(), "x", reading));
    };
    for (size_t at = 0; at < 300; ++at) add(std::string("かあ") + tails[at % 6] + tails[at / 6 % 6]);
    for (size_t at = 0; at < 1500; ++at) add(std::string("かき") + tails[at % 6] + tails[at / 6 % 6]);
    for (size_t at = 0; at < 400; ++at) add(std::string("かさ") + tails[at % 6] + tails[at / 6 % 6]);
    // Equal readings leave no later kana to cut by, which forces the numbered pages.
    for (size_t at = 0; at < 1200; ++at) add("さくら");
    std::vector<Encyclopaedia> encyclopaedias = {encyclopaedia};
    sortIntoReadingOrder(encyclopaedias[0]);
    IndexPlan plan = planIndex(encyclopaedias, {}, {});

    std::vector<std::pair<std::string, size_t>> parts;
    const std::string& top = plan.pages[0].html;
    // Starts at 1 to pass over the top page.
    for (size_t at = 1; at < plan.pages.size(); ++at)
        parts.emplace_back(plan.pages[at].label, listedCount(plan.pages[at].html));
    // かきあ to かきえ are 4 × 250 = 1,000, which still fits, so the limit itself is allowed. The 500 of
    // かきお–かきん and the 400 of かさ would fit on one page, but the parts of a letter that had to be
    // cut are not joined with its neighbour. さくら fills one page with 1,000 and leaves 200.
    EXPECT_EQ(parts, (std::vector<std::pair<std::string, size_t>>{{"か行 かあ", 300},
                                                                  {"か行 かきあ–かきえ", 1000},
                                                                  {"か行 かきお–かきん", 500},
                                                                  {"か行 かさ", 400},
                                                                  {"さ行 さくら (1)", 1000},
                                                                  {"さ行 さくら (2)", 200}}));
    EXPECT_NE(top.find("<a href=\"index/1-ka-2.html\">かきあ–かきえ</a> (1000)"), std::string::npos) << top;
    // Each page's bar names every part of its row, the page itself marked.
    EXPECT_NE(findPage(plan, "index/1-ka-3.html")
                  ->html.find("<a href=\"../index/1-ka-3.html\" aria-current=\"page\">かきお–かきん</a>"),
              std::string::npos);
    expectWholeIndex(plan, encyclopaedias);
}

TEST(IndexPages, EncyclopaediasKeepTheirOwnPages) {
    // Two encyclopaedias hold the same title, to show that their は rows stay apart, and a third is
    // empty. The entries are left unsorted on purpose of the expectations below.
    std::vector<Encyclopaedia> encyclopaedias = {
        {"DATA/TEXT", {entry("A", 0, "富士山(ふじさん)"), entry("A", 1, "愛", "あい")}, "平凡"},
        {"DATA2/TEXT", {entry("B", 0, "富士山(ふじさん)")}},
        {"EMPTY", {}}};
    IndexPlan plan = planIndex(encyclopaedias, {{"DATA/PICT", "pictures/DATA/PICT/index.html", 3}},
                               {{"DATA/X.DAT", "storages/DATA/X.DAT"}});
    // The order is that of the entries as given, ふじさん before あい, not the order of the rows. The
    // number in a page name is the place of the encyclopaedia, counted from 1.
    EXPECT_EQ(plan.listedOn[0], (std::vector<std::string>{"index/1-ha.html", "index/1-a.html"}));
    EXPECT_EQ(plan.listedOn[1], (std::vector<std::string>{"index/2-ha.html"}));
    const std::string& first = findPage(plan, "index/1-ha.html")->html;
    const std::string& second = findPage(plan, "index/2-ha.html")->html;
    EXPECT_NE(first.find("articles/A/0.html"), std::string::npos);
    EXPECT_EQ(first.find("articles/B/0.html"), std::string::npos);
    EXPECT_NE(second.find("articles/B/0.html"), std::string::npos);
    // The jump bar stays within its own encyclopaedia.
    EXPECT_EQ(second.find("index/1-"), std::string::npos);
    EXPECT_NE(second.find("<title>DATA2/TEXT — は行</title>"), std::string::npos);
    // One named by its first article's title, the other by its directory alone.
    EXPECT_NE(first.find("<title>平凡 — DATA/TEXT — は行</title>"), std::string::npos);
    const std::string& top = plan.pages[0].html;
    // The total over the encyclopaedias, 2 + 1 + 0. The empty one keeps its heading though it has
    // no row page.
    EXPECT_NE(top.find("<h2>記事 (3)</h2>"), std::string::npos);
    EXPECT_NE(top.find("<h3>平凡 — DATA/TEXT (2)</h3>"), std::string::npos);
    EXPECT_NE(top.find("<h3>DATA2/TEXT (1)</h3>"), std::string::npos);
    EXPECT_NE(top.find("<h3>EMPTY (0)</h3>"), std::string::npos);
    EXPECT_NE(top.find("<a href=\"pictures/DATA/PICT/index.html\">DATA/PICT</a> (3)"), std::string::npos);
    // The storage is given without a closing slash; the index adds it.
    EXPECT_NE(top.find("<a href=\"storages/DATA/X.DAT/\">DATA/X.DAT</a>"), std::string::npos);
    expectWholeIndex(plan, encyclopaedias, {{"DATA/PICT", "pictures/DATA/PICT/index.html", 3}},
                     {{"DATA/X.DAT", "storages/DATA/X.DAT"}});
}

TEST(IndexPages, NothingFromTheDataBecomesMarkup) {
    // Markup stands in each place the data can reach: directory, title, reading, page and label.
    // The second entry has neither title nor reading, so its label is what gets shown, and the
    // directory ../.. would climb if it were used in a page name.
    std::vector<Encyclopaedia> encyclopaedias = {
        {"<b>DATA</b>",
         {{"<script>alert(\"x\")</script>", "\"'><img src=x onerror=y>", "articles/a b/\"<x>/%1.html",
           "articles/a b/\"<x>/%1"},
          {"", "", "articles/<i>/2.html", "articles/<i>/2"}}},
        {"../..", {{"x", "", "articles/../../etc.html", "articles/../../etc"}}}};
    for (Encyclopaedia& encyclopaedia : encyclopaedias) sortIntoReadingOrder(encyclopaedia);
    IndexPlan plan = planIndex(encyclopaedias, {}, {});
    for (const IndexPage& page : plan.pages) {
        // None but the search box's, at the head of the page.
        const size_t script = page.html.find(searchScriptElement(page.path == "index.html" ? "" : "../"));
        EXPECT_EQ(page.html.find("<script"), script) << page.path;
        EXPECT_EQ(page.html.find("<script", script + 1), std::string::npos) << page.path;
        EXPECT_EQ(page.html.find("<img"), std::string::npos) << page.path;
        EXPECT_EQ(page.html.find("<b>DATA"), std::string::npos) << page.path;
        EXPECT_EQ(page.html.find("<i>"), std::string::npos) << page.path;
        // Page names come from numbers and rows, never from the data.
        EXPECT_TRUE(page.path == "index.html" || page.path.starts_with("index/")) << page.path;
        EXPECT_EQ(page.path.find(".."), std::string::npos);
    }
    // Joined so that the checks below need not know on which page an entry is filed.
    std::string all;
    for (const IndexPage& page : plan.pages) all += page.html;
    // The percent sign of the name is itself escaped, so %1 becomes %251 and is not taken for an
    // escape, while the slashes stay as separators.
    EXPECT_NE(all.find("href=\"../articles/a%20b/%22%3Cx%3E/%251.html\""), std::string::npos);
    EXPECT_NE(all.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
    // The same text as forbidden above, now required in escaped form: the name must be shown and
    // not just dropped.
    EXPECT_NE(all.find("&lt;b&gt;DATA&lt;/b&gt;"), std::string::npos);
}

// Empty input still yields a top page with a count of 0, so there is something to open even when
// no article was found.
TEST(IndexPages, NoEncyclopaediaIsJustTheTopPage) {
    IndexPlan plan = planIndex({}, {}, {});
    ASSERT_EQ(plan.pages.size(), 1u);
    EXPECT_NE(plan.pages[0].html.find("<h2>記事 (0)</h2>"), std::string::npos);
    EXPECT_TRUE(plan.listedOn.empty());
}

}  // namespace
}  // namespace morn::all
