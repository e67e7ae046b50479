// Dictionary order: a small dictionary in its order, what the key treats
// as the same, the rows, and readings taken from titles.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "reading_order.h"

namespace morn::all {
namespace {

// Each line files strictly before the next, as a Japanese dictionary does:
// sounds first, voicing and then smallness only to break a tie.
const char* const kDictionary[] = {
    "あ",           "ああ",   "あい",   "いんく",
    "ヴァイオリン",  // う あ い お り ん, not after the kanji or the は row
    "うえ",         "か",     "が",
    "かあ",  // the voiced が is only a tie-break: the longer かあ comes later
    "かつ",         "かっ",   "かづ",   "かつこ", "かっこ",
    "がっこう",  // 学校 before 鎌倉: かつこう < かまくら
    "かまくら",     "きやく", "きゃく", "ぎゃく", "はは",   "ばば", "ぱぱ", "ははは", "ふじさん",
    "ラーメン",  // らあめん
    "らいす",       "わ",     "を",     "ん",     "1",      "a",    "abc",  "b",
    "、、",  // nothing but punctuation: among the other characters
    "漢字",
    "\xff",  // not UTF-8: after everything
};

TEST(CollationKey, FilesADictionaryInOrder) {
    for (size_t at = 1; at < std::size(kDictionary); ++at) {
        EXPECT_LT(collationKey(kDictionary[at - 1]), collationKey(kDictionary[at]))
            << kDictionary[at - 1] << " should come before " << kDictionary[at];
    }
}

struct SameKey {
    const char* reading;
    const char* as;
};

TEST(CollationKey, FoldsWhatADictionaryDoesNotTellApart) {
    const SameKey cases[] = {
        {"カメラ", "かめら"},
        {"ラーメン", "らあめん"},
        {"コーヒー", "こおひい"},
        {"キャー", "きゃあ"},
        {"ラ～メン", "らあめん"},
        {"ｶﾞｯｺｳ", "がっこう"},
        {"か\u3099", "が"},  // combining voicing mark
        {"は゜", "ぱ"},
        {"いすゞ", "いすず"},
        {"いすヾ", "いすず"},
        {"ゐど", "いど"},
        {"ゑ", "え"},
        {"ヴ", "ゔ"},
        {"ヷ", "わ゛"},
        {"Ａｂｃ", "abc"},
        {"ABC", "abc"},
        {"１２", "12"},
        {"、、か", "か"},
        {" ・「かな", "かな"},
        {"ーあ", "あ"},
    };
    for (const SameKey& same : cases)
        EXPECT_EQ(collationKey(same.reading), collationKey(same.as)) << same.reading;
}

TEST(CollationKey, LeadingPunctuationDoesNotFileFirst) {
    EXPECT_LT(collationKey("あいう"), collationKey("、、か"));
    EXPECT_LT(collationKey("、、か"), collationKey("き"));
    EXPECT_LT(collationKey("ん"), collationKey("、、"));
    EXPECT_LT(collationKey("ん"), collationKey("(1)"));
}

TEST(KanaRow, ByTheFirstKanaThatCounts) {
    const std::pair<const char*, int> cases[] = {
        {"あい", 0}, {"ヴァイオリン", 0}, {"がっこう", 1}, {"ｶ", 1},         {"ざ", 2},       {"づ", 3},
        {"ぬ", 4},   {"ぱぱ", 5},         {"も", 6},       {"ゃ", 7},        {"ラーメン", 8}, {"わ", 9},
        {"を", 9},   {"ん", 9},           {"、、さ", 2},   {"漢字", 10},     {"abc", 10},     {"Ａ", 10},
        {"", 10},    {"、、", 10},        {"ー", 10},      {"\xe3\x81", 10},
    };
    for (const auto& [reading, row] : cases) EXPECT_EQ(kanaRow(reading), row) << reading;
}

TEST(HeadLetter, IsThePlainKanaOrTheFoldedCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"がっこう", "か"}, {"ヴァ", "う"}, {"ゐど", "い"}, {"、、ぱ", "は"},
        {"Ａbc", "a"},      {"漢字", "漢"}, {"", ""},       {"\xff", "\xef\xbf\xbd"},
    };
    for (const auto& [reading, letter] : cases)
        EXPECT_EQ(headLetterOfKey(collationKey(reading)), letter) << reading;
}

// The leading letters stop where the first pass of the key does, whatever
// bytes the code point of a character other than kana holds (A is 00 00 41).
TEST(HeadLetter, LeadingLettersAreAsManyAsTheKeyHas) {
    const struct {
        const char* reading;
        size_t count;
        const char* letters;
    } cases[] = {
        {"がっこう", 3, "かつこ"}, {"ガギグ", 2, "かき"}, {"かA漢", 3, "かa漢"}, {"AB", 5, "ab"},
        {"か", 4, "か"},           {"", 2, ""},           {"さくら", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingLettersOfKey(collationKey(c.reading), c.count), c.letters) << c.reading;
}

TEST(ReadingOf, YomiThenKanaInParenthesesThenTitle) {
    struct Case {
        const char* title;
        const char* yomi;
        const char* reading;
    };
    const Case cases[] = {
        {"富士山(ふじさん)", "", "ふじさん"},
        {"富士山（ふじさん）", "", "ふじさん"},
        {"東京(トウキョウ)", "", "トウキョウ"},
        {"鎌倉", "かまくら", "かまくら"},
        {"富士山(ふじさん)", "ふじやま", "ふじやま"},
        {"ローマ(古代)", "", "ローマ(古代)"},
        {"a(b)", "", "a(b)"},
        {"a()", "", "a()"},
        {"(あ", "", "(あ"},
        {"x(古)(こ)", "", "こ"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readingOf(c.title, c.yomi), c.reading) << c.title;
}

// Whatever the bytes, a key comes back, the same each time, and its head
// letter is UTF-8 of its own.
TEST(FoldForSearch, KanaAndWidthAreOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ラッコ", "らっこ"},
        {"コーヒー", "こーひー"},
        {"バラ科", "ばら科"},
        {"ＤＮＡ", "dna"},
        {"DNA", "dna"},
        {"ｶﾞｯﾂﾎﾟｰｽﾞ", "がっつぽーず"},
        {"ｳﾞｧ", "ゔぁ"},
        {"ヴィ", "ゔぃ"},
        {"ヵヶ", "ゕゖ"},
        {"か゛は゜", "がぱ"},  // spacing marks join their kana
        {"あ゛ﾞ", "あ゛ﾞ"},    // but stay where no kana takes them
        {"ヷヽ", "ヷゝ"},
        {"富士山　（ふじさん）", "富士山 (ふじさん)"},
        {"１９８４年", "1984年"},
        {std::string("\xff\x80ア", 5), std::string("\xff\x80あ", 5)},
        {"", ""},
    };
    for (const auto& [text, folded] : cases) {
        EXPECT_EQ(foldForSearch(text), folded) << text;
        EXPECT_EQ(foldForSearch(folded), folded) << folded;
    }
}

TEST(CollationKey, AnyBytesAreFiled) {
    std::mt19937 random(7);
    const std::string alphabet =
        std::string("\0\x80\xbf\xc0\xe3\x81\x82\x83\xef\xbd\xbe\xff(ー", 16) + "ゝ゛ヽ";
    for (int round = 0; round < 3000; ++round) {
        std::string reading;
        for (int length = random() % 12; length > 0; --length)
            reading += alphabet[random() % alphabet.size()];
        std::string key = collationKey(reading);
        EXPECT_EQ(key, collationKey(reading));
        int row = kanaRowOfKey(key);
        EXPECT_TRUE(row >= 0 && row <= kOtherRow);
        std::string letter = headLetterOfKey(key);
        EXPECT_LE(letter.size(), 4u);
        EXPECT_EQ(collationKey(letter).empty(), letter.empty());
    }
}

}  // namespace
}  // namespace morn::all
