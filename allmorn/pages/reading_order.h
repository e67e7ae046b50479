// The order of a Japanese dictionary (gojūon), for the index of the
// articles: which reading an article is filed under, a sort key whose plain
// byte comparison is that order, and the kana row (あ か さ … わ) it falls in.
//
// The key compares in three passes, as dictionaries do: first the sounds
// with voicing and smallness folded away (katakana as hiragana, ー as the
// vowel before it, ヴ as う, ゐ and ゑ as い and え), then voicing (は < ば <
// ぱ), then smallness (つ < っ). Whatever is not kana (kanji, Latin, digits,
// symbols) comes after every kana, by code point, with full-width Latin and
// digits read as ASCII and letters case-folded. Punctuation, symbols and
// spaces at the start of a reading are passed over, so that "、、" does not
// file an article ahead of all others. Readings that differ only in what
// the key folds away (カメラ and かめら) get the same key; a stable sort
// keeps such ties in disc order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morn::all {

// What an article is sorted by: its YOMI1 when it has one, else the kana in
// the title's parentheses ("富士山(ふじさん)", ASCII or full-width), else the
// title itself.
std::string readingOf(std::string_view title, std::string_view yomi);

// `title` without the `reading` it ends with in parentheses, ASCII or
// full-width ("富士山" of "富士山(ふじさん)"); `title` itself when it ends
// otherwise, or is nothing but that.
std::string_view withoutTrailingReading(std::string_view title, std::string_view reading);

// The byte string whose "<" is dictionary order. Any bytes are accepted;
// those that are not UTF-8 sort as characters of their own after all others.
std::string collationKey(std::string_view reading);

// The rows of the kana table, in order, and the one for everything else.
constexpr int kKanaRowCount = 10;  // あ か さ た な は ま や ら わ
constexpr int kOtherRow = 10;

// 0..9 for the row of the first kana that counts (が in か's, ヴ in あ's,
// ん with わ), kOtherRow when the reading starts with anything else.
int kanaRow(std::string_view reading);
int kanaRowOfKey(std::string_view key);

// A text as search compares it, so that what a reader types finds what the
// disc spells otherwise, as EPWING viewers do: katakana and half-width
// katakana as hiragana (a half-width voicing mark joined to its kana, ｶﾞ as
// が), full-width Latin, digits and signs as ASCII, the ideographic space as
// a space, capitals as small letters. Everything else is kept as it is,
// stray bytes too, so a folded text is the same text where nothing folds.
std::string foldForSearch(std::string_view text);

// The letter a dictionary files a key under, as UTF-8: the plain hiragana
// of its first kana (か for が and ガ), or its first other character as
// folded ("a" for "Ａ"); empty for an empty key. Keys with the same letter
// are neighbours in sorted order.
std::string headLetterOfKey(std::string_view key);

// The first `count` letters of a key as headLetterOfKey shows each (かき
// for がき and ガギ), fewer when the key has fewer: keys with the same
// letters are neighbours in sorted order too.
std::string leadingLettersOfKey(std::string_view key, size_t count);

}  // namespace morn::all
