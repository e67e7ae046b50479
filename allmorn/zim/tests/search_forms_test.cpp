// The forms in which the book's search finds an article: the lines of its
// text that fold to another form, and the title of its suggestion.
#include <gtest/gtest.h>

#include "search_forms.h"

namespace morn::all {
namespace {

// What folds in a line goes in again, with a character on either side, in
// the forms a reader may type it in (hiragana; Latin in small full-width
// letters, for a full-width query); a line of kana alone goes in whole,
// in katakana too; what folds to itself, or differs in ASCII case alone,
// adds nothing.
TEST(SearchForms, IndexedTextAddsTheFoldedFormsOfItsLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"江戸の桜", "江戸の桜"},
        {"DNA is dna", "DNA is dna\nｄｎａ ｉｓ ｄｎａ\n"},
        {"バラ科\n普通の行\n", "バラ科\n普通の行\nばら科\n"},
        {"ＤＮＡの領域", "ＤＮＡの領域\ndnaの\nｄｎａの\n"},
        {"長い文のバラ科サクラ属の落葉樹とDNAの話",
         "長い文のバラ科サクラ属の落葉樹とDNAの話\nのばら科さくら属\nとｄｎａの\n"},
        {"ラッコと海のラッコ", "ラッコと海のラッコ\nらっこと\nのらっこ\n"},
        {"か゛き", "か゛き\nがき\nガキ\n"},
        {"漢か゛き字", "漢か゛き字\nがき\n"},
        {"さくら", "さくら\nサクラ\n"},
        {"ラッコ", "ラッコ\nらっこ\n"},
        {"ｶﾞｯﾂ", "ｶﾞｯﾂ\nがっつ\nガッツ\n"},
        {"", ""},
        {std::string("\xff\xfe", 2), std::string("\xff\xfe", 2)},
    };
    for (const auto& [text, indexed] : cases) EXPECT_EQ(indexedText(text), indexed) << text;
}

// A suggestion begins with what is typed: the reading, folded to
// hiragana where it is not, then the reading as written and the title,
// none twice.
TEST(SearchForms, SuggestionTitleBeginsWithTheFoldedReading) {
    struct Case {
        const char* title;
        const char* reading;
        const char* shown;
    };
    const Case cases[] = {
        {"桜(さくら)", "さくら", "さくら — 桜(さくら)"},
        {"ラッコ", "", "らっこ — ラッコ"},
        {"ラッコ", "ラッコ", "らっこ — ラッコ"},
        {"海獺", "ラッコ", "らっこ — ラッコ — 海獺"},
        {"さくら", "", "さくら"},
        {"DNA", "", "DNA"},
        {"ＤＮＡ", "", "dna — ＤＮＡ"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestionTitle(c.title, c.reading), c.shown) << c.title;
}

}  // namespace
}  // namespace morn::all
