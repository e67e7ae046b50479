// The forms in which the book's search finds an article, as an EPWING
// viewer does: hiragana and katakana, full and half width, capitals and
// small letters alike. libzim 8.1 and its readers match a query as typed,
// so the forms a reader may type go into the indexes beside the text:
// the full-text index gets what folds to another form in an article's
// text in that form too (indexedText), and an article's one title
// suggestion begins with the folded form of its reading (suggestionTitle).
//
// Xapian finds a Japanese query by its n-grams, each anywhere in the
// text, so what folds goes in as the stretch around it alone, with a
// character on either side for the n-grams across its ends, rather than
// as a copy of its whole line. Xapian's query parser makes small letters
// of full-width capitals, which its term generator keeps as they are: Latin
// letters go in as full-width small letters as well, for a query typed in
// full width. A line of kana alone (a reading) goes in in katakana too, so
// that either script finds it; other text only in hiragana, which is what
// folding gives and what a reader's input method begins with, as a
// katakana copy of all the text would double the index.
#pragma once

#include <string>
#include <string_view>

namespace morn::all {

// The reader's text of an article (articleReaderText) as the full-text
// index is to take it: the text, then on lines of their own the other
// forms of those of its lines that have any.
std::string indexedText(std::string_view readerText);

// The title of an article's suggestion, which is what a reader types
// into the search box: its reading, folded where that gives another form
// ("らっこ" for "ラッコ"), then the reading as written and the title, each
// once: "らっこ — ラッコ", "さくら — 桜(さくら)". An article with no reading
// is suggested by its title.
std::string suggestionTitle(std::string_view title, std::string_view reading);

}  // namespace morn::all
