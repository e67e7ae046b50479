// The frame every page shares: nothing from the data becomes markup, links
// are URLs, and an article's page leads to its neighbours and its row.
#include <gtest/gtest.h>

#include "page_frame.h"
#include "style_sheet.h"

namespace morn::all {
namespace {

TEST(ArticlePage, TitleAndNeighboursAreEscaped) {
    ArticleNeighbours neighbours{"../../",    "index/1-ka.html", "か<",   "3.html",
                                 "<b>前</b>", "a b.html",        "次\"&", "i12"};
    std::string page =
        articlePage("<p>text</p>", "\"<script>\"", neighbours, interfaceLabels(Language::kJapanese));
    // The search box's script is the page's one.
    const size_t script = page.find(searchScriptElement("../../"));
    ASSERT_NE(script, std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), script);
    EXPECT_EQ(page.find("<script", script + 1), std::string::npos);
    EXPECT_NE(page.find("<title>&quot;&lt;script&gt;&quot;</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"../../style.css\">"), std::string::npos);
    EXPECT_NE(page.find("<a rel=\"prev\" href=\"3.html\">&larr; &lt;b&gt;前&lt;/b&gt;</a>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<a rel=\"next\" href=\"a%20b.html\">次&quot;&amp; &rarr;</a>"), std::string::npos)
        << page;
    // Up to the article's own entry of the row.
    EXPECT_NE(page.find("<a rel=\"up\" href=\"../../index/1-ka.html#i12\">か&lt;</a>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("href=\"../../index.html\""), std::string::npos);
    // The markup switch works without script, so it stands before the article.
    EXPECT_LT(page.find("<input type=\"checkbox\" id=\"markup\""), page.find("<article>"));
    EXPECT_NE(page.find("<article>\n<p>text</p>"), std::string::npos);
}

TEST(ArticlePage, FirstAndLastHaveNoNeighbourOnThatSide) {
    std::string page =
        articlePage("", "x", ArticleNeighbours{"../", "index.html", "索引", "", "", "", "", ""},
                    interfaceLabels(Language::kJapanese));
    EXPECT_EQ(page.find("rel=\"prev\""), std::string::npos);
    EXPECT_EQ(page.find("rel=\"next\""), std::string::npos);
    EXPECT_EQ(page.find("rel=\"up\""), std::string::npos);  // the index is the row page
}

// The frame's own words come in the language asked for, and no other.
TEST(ArticlePage, SaysItsOwnWordsInTheLanguageAsked) {
    const struct {
        Language language;
        const char* index;
        const char* markup;
        const char* other;  // a word of the other language, which must not show
    } cases[] = {
        {Language::kJapanese, ">索引</a>", ">タグを表示</label>", "show markup"},
        {Language::kEnglish, ">index</a>", ">show markup</label>", "タグを表示"},
    };
    for (const auto& expected : cases) {
        std::string page = articlePage("<p>本文</p>", "x",
                                       ArticleNeighbours{"../", "index/1-a.html", "あ行", "", "", "", "", ""},
                                       interfaceLabels(expected.language));
        EXPECT_NE(page.find(expected.index), std::string::npos) << page;
        EXPECT_NE(page.find(expected.markup), std::string::npos) << page;
        EXPECT_EQ(page.find(expected.other), std::string::npos) << page;
        // The up link has no anchor to go to when none is known.
        EXPECT_NE(page.find("href=\"../index/1-a.html\">あ行</a>"), std::string::npos) << page;
    }
}

TEST(Links, EveryByteOfANameBecomesAUrl) {
    EXPECT_EQ(escapeUrlPath("articles/a b/%/0.html"), "articles/a%20b/%25/0.html");
    EXPECT_EQ(escapeUrlPath("日?#\"<"), "%E6%97%A5%3F%23%22%3C");
    EXPECT_EQ(escapeHtml("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

TEST(StyleSheet, HidesTheMarkupUntilAskedAndNavigationOnPaper) {
    std::string sheet = styleSheet();
    EXPECT_NE(sheet.find("#markup:checked"), std::string::npos);
    EXPECT_NE(sheet.find("@media print"), std::string::npos);
    // Japanese is never set in italic, whatever a rule of a page's own says.
    EXPECT_EQ(sheet.find("italic"), std::string::npos);
}

}  // namespace
}  // namespace morn::all
