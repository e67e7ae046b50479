// The index pages (provisional: one flat page).
#pragma once

#include <string>
#include <vector>

#include "html_writer.h"

namespace morn::all {

struct IndexEntry {
    std::string title;
    std::string reading;
    std::string page;
    std::string label;
};

struct Encyclopaedia {
    std::string name;
    std::vector<IndexEntry> entries;
};

// Sorts the entries in place. Call it before planIndex, whose listedOn refers to entries by their
// position.
void sortIntoReadingOrder(Encyclopaedia& encyclopaedia);

struct IndexPage {
    std::string path;
    std::string html;
};

// listedOn[e][i] is the path of the page that lists entry i of encyclopaedia e, in the order
// planIndex was given them.
struct IndexPlan {
    std::vector<IndexPage> pages;
    std::vector<std::vector<std::string>> listedOn;
};

IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages);

extern const char kIndexStyle[];

}  // namespace morn::all
