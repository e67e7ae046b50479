// The pages: what is rendered, what stays visible, and that nothing from
// the data can become markup.
#include <gtest/gtest.h>

#include "html_writer.h"

namespace morn::all {
namespace {

// `what` names the test as well as the case, so it has to stay unique once its punctuation is
// replaced.
struct RenderCase {
    const char* what;
    std::string text;
    std::string html;
};

class RenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, RendersOnlyPlainTags) { EXPECT_EQ(renderArticle(GetParam().text), GetParam().html); }

// TITLE, BOLD and CR are the tags that turn into markup, and attributes of TITLE are dropped. Any
// other complete tag is escaped inside a "tag" span, while a "<" that no ">" follows is escaped
// bare. A CR takes the line break after it along, so "a<CR>\nb" holds one break, not two. Elements
// still open at the end close innermost first, "</b>" before "</h1>".
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTest,
    testing::Values(
        RenderCase{"title", "<TITLE>T</TITLE>x", "<h1>T</h1>\nx"},
        RenderCase{"title with attributes", "<TITLE ID=\"1\">T</TITLE>", "<h1>T</h1>\n"},
        RenderCase{"bold and CR", "a<BOLD>b</BOLD><CR>c", "a<b>b</b><br>\nc"},
        RenderCase{"CR before a line break is one break", "a<CR>\nb\nc", "a<br>\nb<br>\nc"},
        RenderCase{"other tags stay as text", "<Z1:0001:>x</Z1>",
                   "<span class=\"tag\">&lt;Z1:0001:&gt;</span>x<span class=\"tag\">&lt;/Z1&gt;</span>"},
        RenderCase{"script is text", "<script>alert(\"x\")</script>",
                   "<span class=\"tag\">&lt;script&gt;</span>alert(&quot;x&quot;)"
                   "<span class=\"tag\">&lt;/script&gt;</span>"},
        RenderCase{"attribute with markup", "<A HREF=\"x\" onclick='y'>",
                   "<span class=\"tag\">&lt;A HREF=&quot;x&quot; onclick=&#39;y&#39;&gt;</span>"},
        RenderCase{"unclosed tag is text", "a < b <BOLD", "a &lt; b &lt;BOLD"},
        RenderCase{"unmatched closing tags stay visible", "</BOLD></TITLE>",
                   "<span class=\"tag\">&lt;/BOLD&gt;</span><span class=\"tag\">&lt;/TITLE&gt;</span>"},
        RenderCase{"open elements are closed at the end", "<TITLE><BOLD>x", "<h1><b>x</b></h1>\n"},
        RenderCase{"a second title inside the first is text", "<TITLE>a<TITLE>b</TITLE>",
                   "<h1>a<span class=\"tag\">&lt;TITLE&gt;</span>b</h1>\n"},
        RenderCase{"escapes stay as they are", "\\x0d&amp;", "\\x0d&amp;amp;"}),
    [](const testing::TestParamInfo<RenderCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "bold and CR"
        // becomes "bold_and_CR". The cast matters because isalnum is undefined for negative
        // values.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Heading, TakesTheFirstTitleAndReading) {
    // The first title has an attribute and follows another element, and a second title comes
    // later. None of these may change what is found.
    ArticleHeading heading =
        findHeading("<TOC></TOC><TITLE ID=2>桜(さくら)</TITLE><YOMI1>さくら</YOMI1><TITLE>x</TITLE>");
    EXPECT_EQ(heading.title, "桜(さくら)");
    EXPECT_EQ(heading.reading, "さくら");
    // Without its closing tag a title counts as absent, so the rest of the article is not taken
    // for one.
    EXPECT_EQ(findHeading("<TITLE>never closed").title, "");
}

TEST(ArticlePage, TitleAndNameAreEscaped) {
    // The title reaches the page twice, in the head and as the heading of the body, so the search
    // for "<script" covers both.
    std::string page =
        articlePage("<TITLE>\"<script>\"</TITLE>", findHeading("<TITLE>\"<script>\"</TITLE>"),
                    "articles/<x>/1", ArticleNeighbours{"../../", "index/1-a.html", "", "", "", ""});
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<title>&quot;&lt;script&gt;&quot;</title>"), std::string::npos);
    // With no title in the heading, the article's name takes its place and needs the same
    // escaping.
    std::string untitled = articlePage("text", ArticleHeading{}, "articles/<x>/1",
                                       ArticleNeighbours{"../../", "index/1-a.html", "", "", "", ""});
    EXPECT_NE(untitled.find("<title>articles/&lt;x&gt;/1</title>"), std::string::npos) << untitled;
    EXPECT_NE(page.find("href=\"../../index.html\""), std::string::npos);
}

TEST(Index, SortsByReadingWithKatakanaAmongHiragana) {
    // The labels number the input order, which is far from the sorted one, so a sort that does
    // nothing fails. An article without a reading sorts by its title, and one without either has
    // an empty key.
    std::vector<IndexedArticle> articles = {{"和紙", "わし", "a/0.html", "a/0"},
                                            {"No reading", "", "a/1.html", "a/1"},
                                            {"カメラ", "カメラ", "a/2.html", "a/2"},
                                            {"桜", "さくら", "a/3.html", "a/3"},
                                            {"", "", "a/4.html", "a/4"},
                                            {"亀", "かめ", "a/5.html", "a/5"}};
    sortByReading(articles);
    std::vector<std::string> order;
    for (const IndexedArticle& article : articles) order.push_back(article.label);
    // Empty keys first, then Latin, then かめ, カメラ (as かめら), さくら, わし.
    EXPECT_EQ(order, (std::vector<std::string>{"a/4", "a/1", "a/5", "a/2", "a/3", "a/0"}));
}

TEST(Index, LinksAreUrlsAndLabelsAreText) {
    // With neither title nor reading, the link's text falls back to the label. The path is
    // percent-encoded in the href, its slashes kept, but stands unchanged as text.
    std::vector<IndexedArticle> articles = {{"", "", "articles/a b/%/0.html", "articles/a b/%/0"}};
    std::string page = indexPage(articles, {{"P\"Q", "pictures/P\"Q/index.html", 3}}, {});
    EXPECT_NE(page.find("href=\"articles/a%20b/%25/0.html\""), std::string::npos);
    EXPECT_NE(page.find(">articles/a b/%/0<"), std::string::npos);
    // One quote is written two ways: %22 inside the URL and &quot; in the text.
    EXPECT_NE(page.find("href=\"pictures/P%22Q/index.html\">P&quot;Q</a> (3)"), std::string::npos);
}

}  // namespace
}  // namespace morn::all
