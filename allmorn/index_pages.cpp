// The index pages (provisional); see index_pages.h.
#include "index_pages.h"

#include <algorithm>

namespace morn::all {

const char kIndexStyle[] = "";

// Copies the entries into the type sortByReading takes, sorts the copy and writes it back slot by
// slot, so the entries change places while the name is untouched.
void sortIntoReadingOrder(Encyclopaedia& encyclopaedia) {
    std::vector<IndexedArticle> articles;
    for (IndexEntry& entry : encyclopaedia.entries)
        articles.push_back({entry.title, entry.reading, entry.page, entry.label});
    sortByReading(articles);
    for (size_t i = 0; i < articles.size(); ++i)
        encyclopaedia.entries[i] = {articles[i].title, articles[i].reading, articles[i].page,
                                    articles[i].label};
}

IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages) {
    IndexPlan plan;
    std::vector<IndexedArticle> articles;
    for (const Encyclopaedia& encyclopaedia : encyclopaedias) {
        // One inner vector per encyclopaedia, parallel to its entries: 3 entries give three
        // "index.html", and an empty encyclopaedia still adds an empty vector, so that later ones
        // keep their position.
        plan.listedOn.emplace_back(encyclopaedia.entries.size(), "index.html");
        // Nothing is sorted here: entries go on in the order they stand.
        for (const IndexEntry& entry : encyclopaedia.entries)
            articles.push_back({entry.title, entry.reading, entry.page, entry.label});
    }
    plan.pages.push_back({"index.html", indexPage(articles, pictures, storages)});
    return plan;
}

}  // namespace morn::all
