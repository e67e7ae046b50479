// The reader's rendering of an article: what each tag becomes, the heading
// and contents, cross-references, the markup kept for the "show markup"
// switch, and HTML that nests whatever the data's markup.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "allmorn_test_support.h"
#include "article_markup.h"
#include "html_nesting.h"

namespace morn::all {
namespace {

// The element names expectNests passes to the nesting check. They cover the elements that the
// expected renderings in these tests contain. The script element is not among them, as a script
// tag in the data is expected to come out as the escaped text of an unknown tag.
const std::vector<std::string> kWrittenElements = {
    "header", "h1", "h2", "h3", "h4", "h5", "h6", "div", "nav", "a", "span", "strong", "ruby", "rt", "br"};

// Answers references from a map filled by the test, so no real collection of articles is needed,
// and notes the ids it was asked for. The renderer takes it as a const ReferenceResolver.
class TableResolver : public ReferenceResolver {
public:
    // The transparent comparison lets resolve look up a string_view without building a std::string
    // for it.
    std::map<std::string, ReferenceTarget, std::less<>> targets;
    // Mutable because resolve is const and still has to record. Ids stand in the order asked, and
    // an id asked twice would stand twice, so a test can see both the order and any repeated
    // lookup.
    mutable std::vector<std::string> asked;

    ReferenceTarget resolve(std::string_view id) const override {
        // Recorded before the lookup, so an id that is missing from the map is noted as well.
        asked.emplace_back(id);
        auto found = targets.find(id);
        // An unknown id gives a default ReferenceTarget, which the tests expect to be rendered as
        // an unresolved reference.
        return found == targets.end() ? ReferenceTarget{} : found->second;
    }
};

// The targets most cases here share. 00000102 is a plain link. 00000103 has an address and a title
// full of characters that must be escaped. 00000105 has no address of its own but a count of 3
// with two candidates, so its note must end with 3 - 2 = 1 more. The second candidate has no
// title, so its path has to serve as the link's words.
TableResolver sampleResolver() {
    TableResolver resolver;
    resolver.targets["00000102"] = {"../TEXT/2.html", "桜(さくら)"};
    resolver.targets["00000103"] = {"../TEXT/3.html?a=1&b=\"2\"", "<将棋>"};
    // Carried by three articles, two of them offered.
    resolver.targets["00000105"] = {"",
                                    "",
                                    3,
                                    {{"../TEXT/5.html", "灯台", "articles/DATA/TEXT/5.txt"},
                                     {"../../B/TEXT/1.html", "", "articles/B/TEXT/1.txt"}}};
    return resolver;
}

// Renders with a new sampleResolver on each call, so the ids asked are lost with it. A test that
// wants to read them makes its own resolver, as CountsReferencesButNotTheOwnId does.
RenderedArticle render(std::string_view text, std::string_view fallbackTitle = "") {
    return renderArticleForReader(text, sampleResolver(), fallbackTitle);
}

// The page as a reader sees it with the markup switch off: the spans of
// raw tags and of source text left out (they hold no spans), and the
// heading's source parts.
std::string readerView(std::string html) {
    // The heading's source part goes first and whole, then the spans that remain. Each part is cut
    // at the first closing mark after its start, which is right only while a hidden div holds no
    // div and a hidden span holds no span.
    for (auto [hidden, close] : {std::pair<std::string, std::string>{"<div class=\"source\">", "</div>"},
                                 {"<span class=\"tag\">", "</span>"},
                                 {"<span class=\"source\">", "</span>"}}) {
        // After a cut the search goes on from the same position, because the text that followed
        // has moved up to it. Stepping forward would miss a hidden part standing directly behind
        // another.
        for (size_t at = html.find(hidden); at != std::string::npos; at = html.find(hidden, at)) {
            size_t end = html.find(close, at);
            html.erase(at, end + close.size() - at);
        }
    }
    return html;
}

// The text of the page with the switch on: what the page adds for a
// reader (hidden then) and every element left out, and the character
// references read back.
std::string sourceOf(std::string_view page) {
    // A copy, since the added parts are cut out of it before the text is read.
    std::string html(page);
    // These parts have no counterpart in the article, so they must go before the comparison with
    // it. A note may hold links, which do not disturb the cut, but a span inside it would end the
    // cut too early.
    for (auto [added, close] :
         {std::pair<std::string, std::string>{"<span class=\"ref-note added\">", "</span>"},
          {"<div class=\"reading added\">", "</div>"}}) {
        for (size_t at = html.find(added); at != std::string::npos; at = html.find(added, at))
            html.erase(at, html.find(close, at) + close.size() - at);
    }
    std::string text;
    for (size_t at = 0; at < html.size(); ++at) {
        // Jumps to the end of the element, and the loop's own step then passes the closing
        // bracket. This relies on a bracket in text or in an attribute value being written as a
        // character reference, so that a bare one belongs to an element.
        if (html[at] == '<') {
            at = html.find('>', at);
            continue;
        }
        if (html[at] == '&') {
            size_t end = html.find(';', at);
            // The length includes the semicolon, as the keys below do. The view points into html,
            // which is no longer changed from here on.
            std::string_view name = std::string_view(html).substr(at, end + 1 - at);
            static const std::map<std::string_view, char> kReferences = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
            // at() throws for a reference that is not in the table, so a page using another one
            // fails the test instead of passing with a character lost.
            text += kReferences.at(name);
            at = end;
            continue;
        }
        text += html[at];
    }
    return text;
}

// Counts without overlap: "aa" stands once in "aaa", as the search resumes behind each match. The
// part must not be empty, since an empty one would be found at the same place again and again.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A failure does not stop the test, so callers that loop go on to their next text. The message
// carries the HTML itself, as the line reported is this helper's and does not tell which case it
// was.
void expectNests(const std::string& html) {
    std::string reason;
    EXPECT_TRUE(morn::test::checkHtmlNesting(html, kWrittenElements, reason)) << reason << "\n" << html;
}

std::string sampleArticle(const char* name) {
    // Read as binary so that line ends arrive unchanged: the heading test compares the page's
    // source with this text character by character. A file that cannot be opened gives an empty
    // string and no error here.
    std::ifstream in(test::kSourceDir + "/samples/articles/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One row of the tables below. The words in what become the test's name through caseName, so two
// rows of one suite must still differ once their spaces and punctuation are underscores.
struct MarkupCase {
    const char* what;
    std::string text;
    std::string readerView;  // the body with the markup switch off
};

// One fixture for the three suites Tags, References and Malformed. They differ in their rows and
// run the same test body.
class MarkupTest : public testing::TestWithParam<MarkupCase> {};

// The texts are rendered without a fallback title, so a row without a title expects no heading.
// The comparison sees the page with its hidden parts cut out, while the nesting check gets the
// whole page, so raw tags in a wrong place are noticed too.
TEST_P(MarkupTest, RendersForAReader) {
    RenderedArticle rendered = render(GetParam().text);
    EXPECT_EQ(readerView(rendered.html), GetParam().readerView);
    expectNests(rendered.html);
}

// A case's words as the name of its test.
std::string caseName(const testing::TestParamInfo<MarkupCase>& info) {
    // Test names may hold only letters, digits and underscores, so each other character becomes
    // one underscore: "a < without >" gives "a___without__".
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// A section's heading is one deeper than its level, down to h6: Z1 gives h2, Z3 gives h4, and Z17
// gives min(17 + 1, 6) = 6 while its id keeps the real level, z17-0003. Z21 is expected as an
// unknown tag. The second section numbered 0001 gets a heading without an id, because appendId
// cannot insert the same id twice. A CR tag directly before a line's end counts as one break with
// it, and directly after a heading it gives none.
INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupTest,
    testing::Values(
        MarkupCase{"bold", "a<BOLD>b</BOLD>c", "a<strong>b</strong>c"},
        MarkupCase{"names match in any case", "<bold>b</Bold><cr>", "<strong>b</strong><br>"},
        MarkupCase{"CR before the line's break is one break", "a<CR>\nb\nc", "a<br>\nb<br>\nc"},
        MarkupCase{"a marked break", "⇒<A REFID=\"00000102\">桜</A>\\nb",
                   "⇒<a class=\"ref\" href=\"../TEXT/2.html\">桜</a><br>b"},
        MarkupCase{"a backslash alone is text", "\\x0d\\", "\\x0d\\"},
        MarkupCase{"ruby", "<RUBI>染井吉野<Rub>そめいよしの</Rub></RUBI>",
                   "<ruby>染井吉野<rt>そめいよしの</rt></ruby>"},
        MarkupCase{"a reading outside ruby", "x<Rub>y</Rub>", "x<span class=\"rub\">y</span>"},
        MarkupCase{
            "gai with its description, the code only in the title",
            "<Gai CODE=\"E021\"><Work>《説明》</Work>",
            "<span class=\"gai\" title=\"外字 E021\">〓</span><span class=\"gai-note\">《説明》</span>"},
        MarkupCase{"gai without a code", "<gai>", "<span class=\"gai\" title=\"外字\">〓</span>"},
        MarkupCase{"gothic", "<SPECIAL FNAME=\"VORゴシック\">x</SPECIAL>",
                   "<span class=\"typeface gothic\">x</span>"},
        MarkupCase{"mincho", "<SPECIAL FNAME=VOR明朝>x</SPECIAL>",
                   "<span class=\"typeface mincho\">x</span>"},
        MarkupCase{"another typeface", "<SPECIAL FNAME=\"x\" STYLE=\"color:red\">x</SPECIAL>",
                   "<span class=\"typeface\">x</span>"},
        MarkupCase{"section heading", "<SBREAK L=2><Z1:0001:><BOLD>【地形】</BOLD></Z1><CR>\nx",
                   "<h2 id=\"z1-0001\"><strong>【地形】</strong></h2>\nx"},
        MarkupCase{"levels down to h6", "<Z3:0002>a</Z3>\n<Z17:0003:>b</Z17>\n<Z21:0004:>c</Z21>",
                   "<h4 id=\"z3-0002\">a</h4>\n<h6 id=\"z17-0003\">b</h6>\n"
                   "<span class=\"tag unknown\">&lt;Z21:0004:&gt;</span>c<span class=\"tag "
                   "unknown\">&lt;/Z21&gt;</span>"},
        MarkupCase{"a section number used twice keeps one id", "<Z1:0001:>a</Z1><Z1:0001:>b</Z1>",
                   "<h2 id=\"z1-0001\">a</h2><h2>b</h2>"},
        MarkupCase{"captions end with their line", "<CAP1>見出し\nx<CAP3>y</CAP3>z",
                   "<span class=\"cap1\">見出し</span>\nx<span class=\"cap3\">y</span>z"},
        MarkupCase{"caption levels are 1 to 3", "<CAP1>a</CAP1><cap2>b</Cap2><CAP3>c</CAP3><CAP4>d</CAP4>",
                   "<span class=\"cap1\">a</span><span class=\"cap2\">b</span><span class=\"cap3\">c</span>"
                   "<span class=\"tag unknown\">&lt;CAP4&gt;</span>d<span class=\"tag "
                   "unknown\">&lt;/CAP4&gt;</span>"},
        MarkupCase{"number, author, words, unit, notice",
                   "<No>（1）</No><unit>km</unit><Words>〈<Index><A></A>語</Index>〉</Words>"
                   "<SNotice>注<ENotice>\n<AUTHOR>山田</AUTHOR>\n",
                   "<span class=\"number\">（1）</span><span class=\"unit\">km</span><span "
                   "class=\"words\">〈<span class=\"index-word\">語</span>〉</span><span "
                   "class=\"notice\">注</span>\n<span class=\"author\">山田</span>\n"},
        MarkupCase{
            "the skeleton shows nothing",
            "<!DOCTYPE VORNX SYSTEM \"VORNX.DTD\">\n<VORNX>\n<HEAD>\n</HEAD>\n<BODY>\nx<PARA>y\n</BODY>\n</"
            "VORNX>",
            "\n\n\n\n\nxy<br>\n\n"},
        MarkupCase{"unknown tags stay visible", "<FOO x=\"1\">a</FOO>",
                   "<span class=\"tag unknown\">&lt;FOO x=&quot;1&quot;&gt;</span>a<span class=\"tag "
                   "unknown\">&lt;/FOO&gt;</span>"},
        MarkupCase{"script is a visible unknown tag", "<script>alert(\"x\")</script>",
                   "<span class=\"tag unknown\">&lt;script&gt;</span>alert(&quot;x&quot;)<span class=\"tag "
                   "unknown\">&lt;/script&gt;</span>"},
        MarkupCase{"text is escaped", "a < b & 'c' > \"d\" <",
                   "a &lt; b &amp; &#39;c&#39; &gt; &quot;d&quot; &lt;"},
        MarkupCase{"hostile attributes are escaped", "<Gai CODE='\"onmouseover=\"x'>",
                   "<span class=\"gai\" title=\"外字 &quot;onmouseover=&quot;x\">〓</span>"}),
    caseName);

// An id can have one target, none or several. With none, the words stay and a note follows, and
// where the tag holds no words the id stands in for them. With several, the candidates become
// links, unless a link is already open: HTML allows no link inside another, so they are then
// written as words. A reference at the very start of the body is the article's own id and shows
// nothing.
INSTANTIATE_TEST_SUITE_P(
    References, MarkupTest,
    testing::Values(
        MarkupCase{"resolved", "⇒<A REFID=\"00000102\">桜</A>",
                   "⇒<a class=\"ref\" href=\"../TEXT/2.html\">桜</a>"},
        MarkupCase{"resolved without text shows the target's title", "<A REFID=00000103></A>",
                   "<a class=\"ref\" href=\"../TEXT/3.html?a=1&amp;b=&quot;2&quot;\">&lt;将棋&gt;</a>"},
        MarkupCase{"missing: marked text and a note in words", "<A REFID=\"0000&9\">x</A><A REFID=\"9\"></A>",
                   "<span class=\"ref unresolved\" title=\"参照先なし：ID 0000&amp;9\">x</span>"
                   "<span class=\"ref-note added\">（参照先なし）</span>"
                   "<span class=\"ref unresolved\" title=\"参照先なし：ID 9\">9</span>"
                   "<span class=\"ref-note added\">（参照先なし）</span>"},
        MarkupCase{
            "ambiguous: the candidates as links", "⇒<A REFID=\"00000105\">灯台</A>。",
            "⇒<span class=\"ref unresolved ambiguous\" title=\"参照先が複数：ID 00000105\">灯台</span>"
            "<span class=\"ref-note added\">（参照先が複数：<a class=\"ref\" "
            "href=\"../TEXT/5.html\">灯台</a>、"
            "<a class=\"ref\" href=\"../../B/TEXT/1.html\">articles/B/TEXT/1.txt</a>、ほか 1 件）</span>。"},
        MarkupCase{"ambiguous inside a link: the candidates as words",
                   "<A REFID=\"00000102\">a<A REFID=\"00000105\"></A></A>",
                   "<a class=\"ref\" href=\"../TEXT/2.html\">a<span class=\"ref unresolved ambiguous\" "
                   "title=\"参照先が複数：ID 00000105\">00000105</span><span class=\"ref-note "
                   "added\">（参照先が複数："
                   "灯台、articles/B/TEXT/1.txt、ほか 1 件）</span></a>"},
        MarkupCase{"without an id", "<A>x</A>", "x"},
        MarkupCase{"no link inside a link", "<A REFID=\"00000102\">a<A REFID=\"00000103\">b</A></A>",
                   "<a class=\"ref\" href=\"../TEXT/2.html\">a<span class=\"ref\">b</span></a>"},
        MarkupCase{"the body's own id", "<BODY>\n<A REFID=\"00000102\"></A>x<A REFID=\"00000102\"></A>",
                   "\nx<a class=\"ref\" href=\"../TEXT/2.html\">桜(さくら)</a>"}),
    caseName);

// Whatever the data leaves open or crosses, the page must close in order. In "a section ends the
// one left open", opening Z2 first closes the h2, so the later closing Z1 finds nothing to close.
// In the contents cases the body has no heading for the entry, so its id is not in usedIds_ and
// the link is rewritten as a span. A section inside bold is not at the top of the body, so it
// becomes a span, yet keeps its id.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MarkupTest,
    testing::Values(
        MarkupCase{"elements crossing", "<BOLD><RUBI>a</BOLD>b</RUBI>", "<strong><ruby>a</ruby></strong>b"},
        MarkupCase{"left open", "<BOLD><SPECIAL FNAME=x>a",
                   "<strong><span class=\"typeface\">a</span></strong>"},
        MarkupCase{"stray closing tags show as markup only", "</BOLD></Z1></TOC></TITLE>a", "a"},
        MarkupCase{"a heading left open ends with its line", "<Z1:0001:>x\ny",
                   "<h2 id=\"z1-0001\">x</h2>\ny"},
        MarkupCase{"a section closed at another level", "<Z1:0001:>x</Z2>y", "<h2 id=\"z1-0001\">x</h2>y"},
        MarkupCase{"a section inside bold is no heading", "<BOLD><Z1:0001:>x</Z1></BOLD>",
                   "<strong><span class=\"section z1\" id=\"z1-0001\">x</span></strong>"},
        MarkupCase{"a section ends the one left open", "<Z1:0001:>a<Z2:0002:>b</Z2></Z1>",
                   "<h2 id=\"z1-0001\">a</h2><h3 id=\"z2-0002\">b</h3>"},
        MarkupCase{"an entry whose section the body lacks is no link",
                   "<TOC><Z1:0001:>a</Z1><Z2:0002:>b</Z2></TOC><BODY><Z1:0001:>a</Z1>",
                   "<nav class=\"contents\"><a class=\"toc z1\" href=\"#z1-0001\">a</a><span class=\"toc "
                   "z2\">b</span></nav><h2 id=\"z1-0001\">a</h2>"},
        MarkupCase{"the body ends the contents left open", "<TOC><Z1:0001:>a<BODY>b",
                   "<nav class=\"contents\"><span class=\"toc z1\">a</span></nav>b"},
        MarkupCase{"ruby text not straight in ruby", "<RUBI><BOLD>a<Rub>b</Rub></BOLD></RUBI>",
                   "<ruby><strong>a<span class=\"rub\">b</span></strong></ruby>"},
        MarkupCase{"a < without >", "a <BOLD b\n<CR", "a &lt;BOLD b<br>\n&lt;CR"},
        MarkupCase{"empty tags", "<></>< BOLD>", "&lt;&gt;&lt;/&gt;&lt; BOLD&gt;"}),
    caseName);

// Checks the same rendering twice: first as a reader sees it, then as the source it must still
// contain. A fallback title is passed on purpose, to see that an article with a title does not use
// it.
TEST(ArticleHeading, SampleShowsTitleReadingOnceContentsAndSections) {
    std::string text = sampleArticle("01.txt");
    RenderedArticle rendered = render(text, "articles/DATA/TEXT/1");
    std::string view = readerView(rendered.html);
    EXPECT_EQ(view.substr(0, view.find("</header>")),
              "<header class=\"heading\">\n<h1>富士山</h1>\n<div class=\"reading\">ふじさん</div>\n"
              "<div class=\"subtitle\">Mount Fuji</div>\n");
    // First and last position being equal means one occurrence. The header compared above already
    // holds the reading, so both cannot simply be "not found".
    EXPECT_EQ(view.find("ふじさん"), view.rfind("ふじさん")) << "the reading is shown once";
    EXPECT_NE(view.find("<nav class=\"contents\"><a class=\"toc z1\" href=\"#z1-0001\">【地形】</a>"),
              std::string::npos)
        << view;
    EXPECT_NE(view.find("<h2 id=\"z1-0002\"><strong>【歴史】</strong></h2>"), std::string::npos);
    EXPECT_EQ(view.find("articles/DATA"), std::string::npos) << "a titled article needs no fallback";
    expectNests(rendered.html);

    // With the switch on, the whole source: heading first, then contents and body.
    size_t titleAt = text.find("<TITLE>");
    size_t readingAt = text.find("<YOMI1>");
    size_t europeanAt = text.find("<EUTITLE>");
    size_t bodyAt = text.find("<BODY>");
    // The page shows the heading before the contents, though the contents come before the title in
    // the article, so the expected source is put together in the page's order. The offsets must
    // rise from title to reading, European title and body, as each length is the difference of two
    // of them. The line ends added here are those the header writes between its own lines; the
    // last two stand around its closing tag.
    std::string source = "\n";
    source += text.substr(titleAt, readingAt - titleAt);
    source += "\n";
    source += text.substr(readingAt, europeanAt - readingAt);
    source += "\n";
    source += text.substr(europeanAt, bodyAt - europeanAt);
    source += "\n\n";
    source += text.substr(0, titleAt);  // the contents
    source += text.substr(bodyAt);
    EXPECT_EQ(sourceOf(rendered.html), source);
}

TEST(ArticleHeading, ContentsLinkToTheirSections) {
    // The contents come before the title here, and the third section is written without its
    // closing colon, yet must get an id of the same form, z1-0003. The marked breaks between the
    // entries and the CR tags after the headings are there to be swallowed, as checked below.
    std::string text =
        "<TOC><Z1:0001:>【地形】</Z1>\\n<Z2:0002:>【火口】</Z2>\\n<Z1:0003>【歴史】</Z1>\\n</TOC>"
        "<TITLE>富士山</TITLE><BODY>\n"
        "<SBREAK L=2><Z1:0001:><BOLD>【地形】</BOLD></Z1><CR>\n"
        "<SBREAK L=2><Z2:0002:><BOLD>【火口】</BOLD></Z2><CR>\n"
        "<SBREAK L=2><Z1:0003><BOLD>【歴史】</BOLD></Z1><CR>\n</BODY>";
    std::string html = render(text).html;
    std::string view = readerView(html);
    size_t navStart = view.find("<nav class=\"contents\">");
    size_t navEnd = view.find("</nav>");
    // Fatal, unlike the checks around it: substr would throw if the contents were missing.
    ASSERT_NE(navStart, std::string::npos);
    EXPECT_EQ(view.substr(navStart, navEnd - navStart),
              "<nav class=\"contents\"><a class=\"toc z1\" href=\"#z1-0001\">【地形】</a>"
              "<a class=\"toc z2\" href=\"#z2-0002\">【火口】</a><a class=\"toc z1\" "
              "href=\"#z1-0003\">【歴史】</a>");
    // The leading space and the id attribute tell a heading's id from an entry's address, which
    // holds the same characters behind a hash sign. Without them the entry alone would satisfy the
    // search.
    for (const char* id : {"z1-0001", "z2-0002", "z1-0003"})
        EXPECT_NE(view.find(std::string(" id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(view.find("<h3 id=\"z2-0002\">"), std::string::npos);
    EXPECT_EQ(view.find("<br>"), std::string::npos) << "no break after a heading or in the contents";
    expectNests(html);
}

TEST(ArticleHeading, SubtitlesAndFallback) {
    // JPNTitle and TITLE name the same word, so the page has one h1. The reading in parentheses at
    // the title's end equals YOMI1 and is shown once, beneath it, and the two foreign titles
    // become subtitles in their order.
    std::string view =
        readerView(render("<HEAD><JPNTitle>桜</JPNTitle></HEAD><TITLE ID=\"C0000123\">桜 (さくら)</TITLE>"
                          "<EUTITLE>cherry</EUTITLE><EURTitle>Prunus</EURTitle><YOMI1>さくら</YOMI1>")
                       .html);
    EXPECT_EQ(view,
              "<header class=\"heading\">\n<h1>桜</h1>\n<div class=\"reading\">さくら</div>\n"
              "<div class=\"subtitle\">cherry</div>\n<div class=\"subtitle\">Prunus</div>\n"
              "\n</header>\n");

    // A title that does not end with its reading is kept whole, the reading beneath.
    view = readerView(render("<TITLE>東京</TITLE><YOMI1>とうきょう</YOMI1><TITLE>x</TITLE>").html);
    EXPECT_EQ(
        view,
        "<header class=\"heading\">\n<h1>東京</h1>\n<div class=\"reading\">とうきょう</div>\n</header>\n"
        "<strong class=\"title\">x</strong>");

    // With no title the fallback becomes the h1, escaped like any other text. Empty contents leave
    // no nav element, as hasEntries_ stays false.
    view = readerView(render("<TOC></TOC><BODY>x", "articles/<DATA>/1").html);
    EXPECT_EQ(view, "<header class=\"heading\">\n<h1>articles/&lt;DATA&gt;/1</h1>\n</header>\nx");
    EXPECT_EQ(render("x").html, "x") << "no title and no fallback: no heading";
}

// An article in the skeleton's style (the title with its reading in
// parentheses, JPNTitle and EURTitle in HEAD, no YOMI1; a headword, its
// index reading and its number one after another) is laid out as the
// others are.
TEST(ArticleHeading, SkeletonStyleIsLaidOutAsTheOthers) {
    // The reading stands in the title's parentheses and again in an Index tag, and no YOMI1
    // repeats it. The page therefore makes the reading line itself and marks it "added", which
    // lets sourceOf drop it: two occurrences are left, not three.
    const std::string text =
        "<!DOCTYPE VORNX SYSTEM \"VORNX.DTD\">\n<VORNX>\n<HEAD>\n<TITLE "
        "ID=\"C0000005\">古都(かまくら)</TITLE>\n"
        "<JPNTitle>古都</JPNTitle>\n<EURTitle>Kamakura</EURTitle>\n</HEAD>\n<PARA>　\n<BODY>\n"
        "<Words>古都</Words><Index>かまくら</Index><No>0005</No>\n本文。\n</BODY>\n</VORNX>\n";
    RenderedArticle rendered = render(text);
    const std::string view = readerView(rendered.html);
    EXPECT_EQ(view.substr(0, view.find("</header>")),
              "<header class=\"heading\">\n<h1>古都</h1>\n<div class=\"reading added\">かまくら</div>\n"
              "<div class=\"subtitle\">Kamakura</div>\n\n")
        << view;
    EXPECT_NE(view.find("<span class=\"words\">古都</span><span class=\"index-word\">かまくら</span>"
                        "<span class=\"number\">0005</span>"),
              std::string::npos)
        << view;
    // Apart on the page, and in the text a full-text index takes in.
    const std::string style = kArticleStyle;
    // Only the selectors are looked for, not what they set. They match an index reading directly
    // behind a headword and a number directly behind that reading, the row in which these elements
    // need a gap.
    for (const char* rule : {".words+.index-word", ".index-word+.number"})
        EXPECT_NE(style.find(rule), std::string::npos) << rule;
    // The article has no spaces between the three elements, so the text for the index must put
    // them in. An Index inside Words, as in the next check, is part of the phrase and gets none.
    EXPECT_NE(articleReaderText(text).find("古都 かまくら 0005\n本文。"), std::string::npos);
    EXPECT_EQ(articleReaderText("<Words>〈<Index>花見</Index>〉</Words>"), "〈花見〉");
    EXPECT_EQ(occurrences(sourceOf(rendered.html), "かまくら"), 2u)
        << "with the switch on, the reading is the title's and the index's alone";
    expectNests(rendered.html);

    // The reading comes only from kana in the title's closing parentheses.
    for (const char* title : {"<TITLE>古都(Kamakura)</TITLE>", "<TITLE>古都(かまくら)の寺</TITLE>"}) {
        const std::string kept = readerView(render(title).html);
        EXPECT_EQ(kept.find("reading"), std::string::npos) << kept;
    }
    EXPECT_EQ(readerView(render("<TITLE>古都（かまくら）</TITLE>").html),
              "<header class=\"heading\">\n<h1>古都</h1>\n<div class=\"reading "
              "added\">かまくら</div>\n</header>\n");
    EXPECT_EQ(std::string(kArticleStyle).find("italic"), std::string::npos) << "no italic for Japanese";
}

// A gaiji table's text, which the text export puts after the tag, is
// shown as the character, once; without it after the tag, "〓".
TEST(ArticleMarkup, GaijiTableTextStandsForTheMissingCharacter) {
    // The table names one character by its code point and the other by itself, and the codes
    // differ in case from the tags, as matching must ignore case. E099 is left out of the table to
    // show what happens to a code without a character.
    GaijiTable table;
    std::string refusal;
    ASSERT_TRUE(parseGaijiTable("E021 U+69CB\ne022 鷗\n", table, refusal)) << refusal;
    std::string text =
        "<TITLE>x<Gai CODE=E022></TITLE><Gai CODE=\"e021\"><Work>《木へんに冓》</Work>と<Gai CODE=\"E099\">";
    // Changes the text in place, putting each character directly behind its tag and before any
    // description. Titles, index text and rendering all read this changed text.
    addGaijiText(text, table);
    EXPECT_EQ(text,
              "<TITLE>x<Gai CODE=E022>鷗</TITLE><Gai CODE=\"e021\">構<Work>《木へんに冓》</Work>と<Gai "
              "CODE=\"E099\">");
    EXPECT_EQ(readArticleFacts(text).title, "x鷗");
    EXPECT_EQ(articleReaderText(text), "x鷗構《木へんに冓》と");
    // The table goes to the renderer too, so that it takes the character behind the tag for the
    // tag's own and wraps it, rather than writing a placeholder and then the character as text.
    RenderedArticle rendered =
        renderArticleForReader(text, TableResolver(), "", SourceMarkup::kPlain, &table);
    EXPECT_EQ(
        readerView(rendered.html),
        "<header class=\"heading\">\n<h1>x<span class=\"gai mapped\" title=\"外字 E022\">鷗</span></h1>\n"
        "</header>\n<span class=\"gai mapped\" title=\"外字 e021\">構</span><span class=\"gai-note\">"
        "《木へんに冓》</span>と<span class=\"gai\" title=\"外字 E099\">〓</span>");
    // Counted in the whole page, hidden source included, so a second copy in the heading's source
    // part would be found as well.
    EXPECT_EQ(occurrences(rendered.html, "鷗"), 1u);
    EXPECT_EQ(occurrences(rendered.html, "構"), 1u);
    // A text the export did not add to keeps its words and shows "〓".
    EXPECT_EQ(readerView(renderArticleForReader("<Gai CODE=E021>と", TableResolver(), "",
                                                SourceMarkup::kPlain, &table)
                             .html),
              "<span class=\"gai\" title=\"外字 E021\">〓</span>と");
    std::string unmapped = "<Gai CODE=E099>";
    addGaijiText(unmapped, table);
    EXPECT_EQ(unmapped, "<Gai CODE=E099>");
}

// What the page adds in words of its own follows the pages' language.
TEST(ArticleMarkup, ItsOwnWordsAreInThePagesLanguage) {
    // One missing id, one shared by three articles and one missing character bring out the words
    // the page adds itself. The same text is rendered again below without labels, which must give
    // the Japanese words.
    const std::string text = "<A REFID=\"9\">x</A><A REFID=\"00000105\">灯台</A><Gai CODE=E021>";
    const std::string english =
        readerView(renderArticleForReader(text, sampleResolver(), "", SourceMarkup::kPlain, nullptr,
                                          interfaceLabels(Language::kEnglish))
                       .html);
    EXPECT_EQ(
        english,
        "<span class=\"ref unresolved\" title=\"no article has id 9\">x</span>"
        "<span class=\"ref-note added\"> (no article has this id)</span>"
        "<span class=\"ref unresolved ambiguous\" title=\"several articles have id 00000105\">灯台</span>"
        "<span class=\"ref-note added\"> (several articles have this id: <a class=\"ref\" "
        "href=\"../TEXT/5.html\">灯台</a>, <a class=\"ref\" href=\"../../B/TEXT/1.html\">"
        "articles/B/TEXT/1.txt</a>, and 1 more)</span>"
        "<span class=\"gai\" title=\"missing character E021\">〓</span>");
    const std::string japanese = readerView(render(text).html);
    EXPECT_NE(japanese.find("（参照先なし）"), std::string::npos) << japanese;
    EXPECT_NE(japanese.find("ほか 1 件）"), std::string::npos) << japanese;
}

TEST(ArticleMarkup, EveryRecognisedTagIsKeptHidden) {
    std::string html = render("<TITLE>t</TITLE><BODY><BOLD>b</BOLD><CR><Gai CODE=\"E021\">\\n</BODY>").html;
    for (const char* raw :
         {"&lt;TITLE&gt;", "&lt;/TITLE&gt;", "&lt;BODY&gt;", "&lt;BOLD&gt;", "&lt;/BOLD&gt;", "&lt;CR&gt;",
          "&lt;Gai CODE=\"E021\"&gt;", "\\n", "&lt;/BODY&gt;"})
        EXPECT_NE(html.find(std::string("<span class=\"tag\">") + raw + "</span>"), std::string::npos) << raw;
    // The raw tags are hidden by style alone; this selector brings them back when the element with
    // the id markup is checked.
    EXPECT_NE(std::string(kArticleStyle).find("#markup:checked~article .tag"), std::string::npos);
}

// What a full-text index's snippet may quote of a page: its text outside
// the marks that keep text out, skipped as Xapian's HTML parser skips it
// (to the first end mark), with the elements left out.
std::string snippetText(std::string html) {
    // Marked stretches go first, with text and elements alike, because sourceOf would drop the
    // elements and keep their text. Without an end mark everything up to the page's end is cut.
    for (size_t at = html.find(kNotIndexedStart); at != std::string::npos;
         at = html.find(kNotIndexedStart, at)) {
        const size_t end = html.find(kNotIndexedEnd, at);
        html.erase(at, end == std::string::npos ? std::string::npos : end + kNotIndexedEnd.size() - at);
    }
    return sourceOf(html);
}

// A ruby's reading, a missing character's code and an unknown tag are on
// the page but no words of its text: a page that goes into a full-text
// index keeps them out of its snippets, with the raw tags inside them,
// while the words around them stay whole.
TEST(ArticleMarkup, ReadingsCodesAndUnknownTagsStayOutOfSnippets) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    // The last row needs care: skipping stops at the first end mark, so if the inner reading had
    // marks of its own, "still" would slip into the snippet. The marks must therefore enclose the
    // outer reading alone. The row before it asks the same of a missing character and an unknown
    // tag inside a reading.
    const Case cases[] = {
        {"江戸の<RUBI>染井吉野<Rub>そめいよしの</Rub></RUBI>が", "江戸の染井吉野が"},
        {"a<Rub>reading</Rub>b", "ab"},
        {"a<Rub>open\nb", "a"},  // a reading left open holds the rest, as on the page
        {"x<Gai CODE=E021>y", "xy"},
        {"<FOO>未知の印</FOO>", "未知の印"},
        {"<RUBI>字<Rub>じ<Gai CODE=E021><FOO></Rub></RUBI>!", "字!"},
        {"<Rub><Rub>deep</Rub>still</Rub>after", "after"},
    };
    for (const Case& c : cases) {
        const std::string html =
            renderArticleForReader(c.text, sampleResolver(), "", SourceMarkup::kNotIndexed).html;
        EXPECT_EQ(snippetText(html), c.quoted) << c.text << "\n" << html;
        // The marks are taken out before the nesting check, which is about the elements, and the
        // check after it shows that they change nothing a reader gets.
        expectNests(test::replaceAll(test::replaceAll(html, std::string(kNotIndexedStart), ""),
                                     std::string(kNotIndexedEnd), ""));
        // The page shows the same as one kept from no index.
        EXPECT_EQ(sourceOf(html), sourceOf(render(c.text).html)) << c.text;
    }
}

// The index gets a ruby's base in its phrase and its reading on a line of
// its own after the text, and a tag inside a word leaves no gap in it.
TEST(ArticleFacts, ReaderTextKeepsReadingsOutOfPhrases) {
    // Readings are gathered while the text is read and follow it in order, one to a line: in the
    // second row b and e come after "ac" and "d". A reading left open ends with its line here, so
    // "rest" returns to the text, whereas the snippets above keep it out.
    const std::pair<std::string, std::string> cases[] = {
        {"江戸の<RUBI>染井吉野<Rub>そめいよしの</Rub></RUBI>が全国", "江戸の染井吉野が全国\nそめいよしの\n"},
        {"a<Rub>b</Rub>c<CR>d<Rub>e</Rub>", "ac\nd\nb\ne\n"},
        {"a<Rub>open\nrest", "a\nrest\nopen\n"},
        {"染井<BOLD>吉野</BOLD>が", "染井吉野が"},
        {"a</Rub>b</RUBI>c", "abc"},
    };
    for (const auto& [text, indexed] : cases) EXPECT_EQ(articleReaderText(text), indexed) << text;
}

TEST(ArticleMarkup, CountsReferencesButNotTheOwnId) {
    // A named resolver, as its list of asked ids is read after the rendering.
    TableResolver resolver = sampleResolver();
    RenderedArticle rendered = renderArticleForReader(
        "<BODY>\n<A REFID=\"00000101\"></A>⇒<A REFID=\"00000102\">桜</A>⇒<A REFID=\"00000103\"></A>"
        "⇒<A REFID=\"00000999\">x</A><A></A>",
        resolver, "");
    EXPECT_EQ(rendered.referencesResolved, 2u);
    EXPECT_EQ(rendered.referencesUnresolved, 1u);
    // The first reference, 00000101, is the article's own id and the last has no id, so neither is
    // looked up or counted. Each of the others is asked for once, in the order of the text,
    // including the one that is not found.
    EXPECT_EQ(resolver.asked, (std::vector<std::string>{"00000102", "00000103", "00000999"}));
}

TEST(ArticleMarkup, DamagedMarkupNestsAndKeepsEveryCharacter) {
    // Elements that cross, sections and contents closed in the wrong order, very long attribute
    // values and long runs of brackets. The quotation marks matter for size too, as one of them
    // grows to the six characters of its reference when escaped.
    std::vector<std::string> texts = {
        "<BOLD><RUBI>a<Rub>b</BOLD>c</Rub></RUBI></RUBI>\n<CR><CR>\\n\\",
        "<Z1:0001:><A REFID=\"00000102\">x<Z2:0002:>y\n</A></Z1>",
        "<TOC><Z1:0001:>a<A REFID=\"00000102\">b</A><Z1:0002:>c</TOC></Z1>d",
        "<SNotice><CAP1><AUTHOR><SPECIAL FNAME=\"x\">a</CAP1>b<ENotice>c</SPECIAL>\n</AUTHOR>",
        "<A REFID=\"" + std::string(2000, '"') + "\">x</A><Gai CODE=\"" + std::string(600, 'x') + "\">",
        std::string(5000, '<') + std::string(5000, '>') + "<<BOLD>>",
    };
    std::string deep;
    // Each third step opens a ruby and a reading, the others open bold, and nothing is closed:
    // 3334 times 12 characters and 6666 times 6 make a text of 80004.
    for (int i = 0; i < 10000; ++i) deep += i % 3 ? "<BOLD>" : "<RUBI>x<Rub>";
    texts.push_back(deep);
    for (const std::string& text : texts) {
        RenderedArticle rendered = renderArticleForReader(text, TableResolver(), "");
        expectNests(rendered.html);
        EXPECT_EQ(sourceOf(rendered.html), text);
        // A bound linear in the text: for the 80004 characters of the deep one it is 3201160.
        // Output that repeated all the open elements at each new tag would grow with the square of
        // the depth and exceed it.
        EXPECT_LT(rendered.html.size(), text.size() * 40 + 1000);
    }
}

TEST(ArticleFacts, TitleReadingAndOwnIds) {
    ArticleFacts facts = readArticleFacts(sampleArticle("01.txt"));
    // The facts keep the title with its reading in parentheses, while the page's heading splits
    // the two.
    EXPECT_EQ(facts.title, "富士山(ふじさん)");
    EXPECT_EQ(facts.reading, "ふじさん");
    EXPECT_EQ(facts.anchors, std::vector<std::string>{"00000101"});

    // Of two titles the first counts. Its bold tags leave just their text, and a missing character
    // adds nothing. The own ids are the title's ID and the reference that opens the body: the line
    // end before it is not text, but the word after it is, so 00000103 is an ordinary reference.
    facts = readArticleFacts(
        "<TITLE ID=\"C0000123\"><BOLD>桜</BOLD><Gai CODE=E021></TITLE><TITLE>x</TITLE><BODY>\n"
        "<A REFID=00000102></A>text<A REFID=\"00000103\"></A>");
    EXPECT_EQ(facts.title, "桜");
    EXPECT_EQ(facts.reading, "");
    EXPECT_EQ(facts.anchors, (std::vector<std::string>{"C0000123", "00000102"}));

    // A title left open ends with its line, so "rest" is not part of it.
    facts = readArticleFacts("<BODY>text<A REFID=\"00000102\"></A><TITLE>open\nrest");
    EXPECT_EQ(facts.title, "open");
    EXPECT_TRUE(facts.anchors.empty()) << "a reference after text is no own id";
}

}  // namespace
}  // namespace morn::all
