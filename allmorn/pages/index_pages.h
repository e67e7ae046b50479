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
// goes on numbered pages. The top page links every page of every row, so
// any article is two clicks away. Encyclopaedias keep their own pages, so
// the same title in two of them is listed once under each.
//
// Every page sits in "index/" or at the top and links by relative URLs
// only; everything taken from the data is escaped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
    bool damaged = false;             // the disc's damage took some of its articles, or all
};

// Puts the entries into reading order (stable: ties keep disc order). An
// entry with neither title nor reading is filed under its label.
void sortIntoReadingOrder(Encyclopaedia& encyclopaedia);

struct IndexPage {
    std::string path;  // from the output directory: "index.html", "index/1-ka.html"
    std::string html;
    std::string label;  // what a link to it says: "か", "か–き", "index"
};

struct IndexPlan {
    std::vector<IndexPage> pages;                    // "index.html" first
    std::vector<std::vector<std::string>> listedOn;  // [encyclopaedia][entry in sorted order]: its index page
};

// The pages for encyclopaedias already put into reading order.
IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages);

// The look of the index's own classes, to add to the one style sheet.
extern const char kIndexStyle[];

}  // namespace morn::all
