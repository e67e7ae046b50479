// The index of a rescue as a reader uses it at a hundred thousand
// articles: a top page ("index.html") and, for each encyclopaedia (item
// archive) of the disc, one page per kana row (あ か さ た な は ま や ら
// わ, and 他 for what is not kana) under "index/", in dictionary order
// (reading_order.h).
//
// No page lists more than kMostArticlesPerIndexPage articles, so that a
// phone can open any of them: a longer row is cut where its first kana
// changes (か き く け こ, each with its voiced forms), neighbouring
// letters share a page while they fit, and a letter too long for one page
// is cut the same way by its second kana (かあ–かお, かか–かそ), and so on;
// only articles of one reading too many for a page go on numbered pages.
// Each page is named by the range it holds. The top page links every page
// of every row, so any article is two clicks away. Encyclopaedias keep
// their own pages, so the same title in two of them is listed once under
// each.
//
// An entry reads as in a dictionary, the reading first and the title in
// brackets ("かき【柿】"), and carries an id, so that an article's "up"
// link lands on its own entry.
//
// Every page sits in "index/" or at the top and links by relative URLs
// only; everything taken from the data is escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interface_labels.h"
#include "page_frame.h"
#include "rescued.h"

namespace morn::all {

constexpr size_t kMostArticlesPerIndexPage = 1000;

struct IndexEntry {
    std::string title;    // may be empty
    std::string reading;  // YOMI1 as found; may be empty
    std::string page;     // its HTML page, path from the output directory ("articles/DATA/TEXT/12.html")
    std::string label;    // what names it when it has no title ("articles/DATA/TEXT/12")
    size_t article = 0;   // its place in its archive's articles, which the sort carries along
};

struct Encyclopaedia {                // one item archive
    std::string name;                 // its directory on the disc ("DATA/TEXT", "." at the top)
    std::vector<IndexEntry> entries;  // in disc order
    std::string title{};              // what the disc calls it (its first article's title); may be empty
    bool damaged = false;             // the disc's damage took some of its articles, or all
};

// Puts the entries into reading order (stable: ties keep disc order). An
// entry with neither title nor reading is filed under its label.
void sortIntoReadingOrder(Encyclopaedia& encyclopaedia);

struct IndexPage {
    std::string path;  // from the output directory: "index.html", "index/1-ka.html"
    std::string html;
    std::string label;  // what a link to it says: "か行", "か行 か–き"; the top page: the title
};

struct IndexPlan {
    std::vector<IndexPage> pages;                    // "index.html" first
    std::vector<std::vector<std::string>> listedOn;  // [encyclopaedia][entry in sorted order]: its index page
    std::vector<std::vector<std::string>> anchors;   // [encyclopaedia][entry in sorted order]: its id there
};

// The pages for encyclopaedias already put into reading order, in the
// words of `labels`, the top page headed by `title` (the untitled label
// when empty).
IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures, const std::vector<IndexedStorage>& storages,
                    const InterfaceLabels& labels = interfaceLabels(Language::kJapanese),
                    std::string_view title = "", const std::vector<CopiedOtherFile>& otherFiles = {});

// The look of the index's own classes, to add to the one style sheet.
extern const char kIndexStyle[];

}  // namespace morn::all
