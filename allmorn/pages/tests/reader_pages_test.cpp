// What names a rescue, on its index and as its book: the title given, the
// disc's label, its one encyclopaedia's first article, SOURCE, in turn.
#include <gtest/gtest.h>

#include "reader_pages.h"

namespace morn::all {
namespace {

RescuedItemArchive archiveOf(std::vector<RescuedArticle> articles) {
    return {"DATA/TEXT", "articles/DATA/TEXT", std::move(articles)};
}

TEST(RescueTitle, TheTitleGivenThenTheLabelThenTheFirstArticleThenSource) {
    const RescuedContents one{
        {archiveOf({{0, "世界大百科事典", "", {}, 0}, {1, "愛", "あい", {}, 0}})}, {}, {}, {}};
    const RescuedContents two{
        {archiveOf({{0, "甲", "", {}, 0}}), archiveOf({{0, "乙", "", {}, 0}})}, {}, {}, {}};
    // Item 0 was lost: the article that comes first is not the one that opens it.
    const RescuedContents lost{{archiveOf({{1, "愛", "あい", {}, 0}})}, {}, {}, {}};
    const RescuedContents none{{archiveOf({})}, {}, {}, {}};
    const struct {
        const char* given;
        const char* label;
        const char* source;
        const RescuedContents& contents;
        const char* title;
    } cases[] = {
        {"平凡社", "VOLUME", "/media/cd", one, "平凡社"},
        {"", "VOLUME", "/media/cd", one, "VOLUME"},
        {"", "", "/media/cd/", one, "世界大百科事典"},
        {"", "", "/media/cd", two, "cd"},
        {"", "", "/media/cd", lost, "cd"},
        {"", "", "disc.iso", none, "disc.iso"},
        {"", "", ".", none, "disc"},
        {"", "", "/", none, "disc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rescueTitle(c.given, c.label, c.source, c.contents), c.title)
            << c.given << c.label << c.source;
    EXPECT_EQ(encyclopaediaTitle(one.itemArchives[0]), "世界大百科事典");
    EXPECT_EQ(encyclopaediaTitle(lost.itemArchives[0]), "");
}

}  // namespace
}  // namespace morn::all
