// The rescue as a book for Kiwix; see zim_book.h.
#include "zim_book.h"

#include <ctime>
#include <map>

#include "page_frame.h"
#include "page_paths.h"
#include "search_forms.h"
#include "shown_name.h"

namespace morn::all {

namespace {

// The page a ZIM file gives a compound file's directory: its streams, linked.
std::string storageListing(const IndexedStorage& storage, const std::vector<std::string>& files,
                           const InterfaceLabels& labels) {
    // The listing is served at the directory's own path with a slash at the end
    // (addClosingEntries), so the links below are relative to the directory itself.
    const std::string rootPrefix = rootPrefixOf(storage.directory);
    std::string page = pageHead(storage.file, rootPrefix, labels);
    page += "<nav><a href=\"" + escapeUrlPath(rootPrefix + kTopIndexPage) + "\">" + escapeHtml(labels.index) +
            "</a></nav>\n<h1>" + escapeHtml(storage.file) + "</h1>\n<ul>\n";
    // The slash keeps a sibling out: for "a/b" the prefix is "a/b/", which "a/b/x" matches and
    // "a/bc/x" does not.
    const std::string prefix = storage.directory + "/";
    for (const std::string& file : files) {
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string inside = file.substr(prefix.size());
        page += "<li><a href=\"" + escapeUrlPath(inside) + "\">" + escapeHtml(inside) + "</a></li>\n";
    }
    page += "</ul>\n";
    page += kPageEnd;
    return page;
}

// The last name component of `path`, without a trailing slash.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return nameOf(path);
}

}  // namespace

// Failure isn't reported here: ZimOutput keeps the first one, sends nothing after it, and gives it
// when finished. A path already given is dropped there, so the first entry at a path stands.
void ZimBook::add(BookEntry entry) {
    switch (entry.role) {
        case OutputRole::kArticlePage:
            // kArticle is what raises zim_.articles(), which showProgress sets against the
            // articles expected.
            zim_.addPage(entry.path, entry.title, std::move(entry.bytes), ZimEntry::kArticle,
                         indexedText(entry.readerText));
            break;
        case OutputRole::kPage:
            zim_.addPage(entry.path, entry.title, std::move(entry.bytes), ZimEntry::kOther);
            break;
        default:
            zim_.addBytes(entry.path, mimeTypeOf(entry.path), std::move(entry.bytes));
            break;
    }
    showProgress();
}

// Just the path and type go to the writer, which reads the file itself. The role is not used, so
// nothing added this way counts as an article.
void ZimBook::addFromOutput(const std::string& path, OutputRole) {
    zim_.addFile(path, mimeTypeOf(path));
    showProgress();
}

void ZimBook::beginProgress(ProgressMeter* progress, const RescuedContents& contents) {
    progress_ = progress;
    if (progress_ == nullptr) return;
    // As many as addClosingEntries and the article pages will give.
    articlesToCome_ = zim_.articles();
    // Both figures are totals, not remainders: with 3 already given and 10 in `contents`, 13 are
    // expected, and showProgress takes off those given so far.
    suggestionsToCome_ = zim_.suggestions();
    for (const RescuedItemArchive& archive : contents.itemArchives) {
        articlesToCome_ += archive.articles.size();
        suggestionsToCome_ += archive.articles.size();
    }
    progress_->beginPhase("ZIM file", "entries");
    showProgress();
}

void ZimBook::showProgress() {
    if (progress_ == nullptr) return;
    // What is still to come beside the entries given: none once all are
    // given, whatever was expected.
    const size_t articles = zim_.articles();
    const size_t suggestions = zim_.suggestions();
    // The sizes are unsigned, so each difference is taken only when positive: 12 given of 10
    // expected adds 0 instead of wrapping round to a huge count.
    const uint64_t toCome = (articlesToCome_ > articles ? articlesToCome_ - articles : 0) +
                            (suggestionsToCome_ > suggestions ? suggestionsToCome_ - suggestions : 0);
    // An expected article raises entries() by one and lowers toCome by one, so the total holds
    // still; other entries raise it as they come.
    progress_->phaseProgress(zim_.entriesTaken(), zim_.entries() + toCome);
}

// Two passes, since whether a title is shared between archives is known only once all of them have
// been gone through.
void addClosingEntries(ZimOutput& zim, const RescuedContents& contents,
                       const std::vector<std::string>& filesWritten, const InterfaceLabels& labels) {
    // Every article in the book has its one suggestion, which is what Kiwix
    // counts as the article (zim_output.h); a suggestion that more than one
    // archive gives says which it leads into.
    struct Suggested {
        std::string page;
        std::string title;
        size_t archive;
    };
    std::vector<Suggested> suggested;
    std::map<std::string, std::pair<size_t, bool>> archiveOfTitle;  // the first archive, and whether another
    for (size_t index = 0; index < contents.itemArchives.size(); ++index) {
        const RescuedItemArchive& archive = contents.itemArchives[index];
        for (const RescuedArticle& article : archive.articles) {
            std::string page = articlePagePath(archive.outputPath, article.item);
            // The article pages must be in before this runs: a page not yet given gets no
            // suggestion.
            if (!zim.has(page)) continue;
            const std::string title =
                article.title.empty() ? articleLabel(archive.outputPath, article.item) : article.title;
            std::string shown = suggestionTitle(title, article.reading);
            // try_emplace leaves an entry already there as it was, so the index stays that of the
            // first archive. A title twice in archive 0 stays unmarked; once archive 2 gives it
            // too, it is marked for both.
            const auto [found, first] = archiveOfTitle.try_emplace(shown, index, false);
            if (!first && found->second.first != index) found->second.second = true;
            suggested.push_back({std::move(page), std::move(shown), index});
        }
    }
    for (Suggested& suggestion : suggested) {
        // Looked up before the directory is appended, as the map is keyed by the bare title.
        if (archiveOfTitle[suggestion.title].second) {
            const std::string& directory = contents.itemArchives[suggestion.archive].directory;
            suggestion.title += "（" + (directory.empty() ? std::string(".") : shownName(directory)) + "）";
        }
        // The path comes from the page, not the title, so two articles of one archive with the
        // same title each keep a suggestion.
        zim.addSuggestion("readings/" + suggestion.page, suggestion.title, suggestion.page);
    }
    for (const IndexedStorage& storage : contents.storages)
        zim.addPage(storage.directory + "/", storage.file, storageListing(storage, filesWritten, labels),
                    ZimEntry::kOther);
}

ZimDescription describeBook(const BookNaming& naming, const RescuedContents& contents,
                            const InterfaceLabels& labels) {
    ZimDescription description;
    // A disc's own label names it better than the name of its image.
    std::string source = naming.volumeLabel.empty() ? lastComponent(naming.source) : naming.volumeLabel;
    if (source.empty() || source == "." || source == "/") source = "disc";
    description.title = naming.title.empty() ? source : naming.title;
    if (!naming.name.empty()) {
        description.name = naming.name;
    } else {
        // "allmorn_ja_NAME", the way Kiwix names books: letters, digits
        // and "-" kept, the rest one "_".
        description.name = "allmorn_ja_";
        // "My Disc (1)" gives "allmorn_ja_my_disc_1_": capitals are lowered, and the space and
        // bracket together make one "_".
        for (char c : source) {
            const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            else if (!kept)
                c = '_';
            // The prefix already ends in "_", so back() always has a character to read and a
            // source that starts with other characters adds no second "_".
            if (c != '_' || description.name.back() != '_') description.name += c;
        }
    }
    // Counted from the rescue, not from the entries in the book, so articles whose page was not
    // added are included.
    size_t articles = 0;
    for (const RescuedItemArchive& archive : contents.itemArchives) articles += archive.articles.size();
    size_t pictures = 0;
    for (const IndexedPictures& archive : contents.pictures) pictures += archive.count;
    description.description = labels.bookBefore + source + labels.bookAfter + labels.bookArticlesBefore +
                              std::to_string(articles) + labels.bookArticlesAfter + std::to_string(pictures) +
                              labels.bookPicturesAfter;
    description.creator = "unknown";
    description.publisher = "allmorn";
    // Stands if the time cannot be converted.
    char date[16] = "1970-01-01";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
    description.date = date;
    return description;
}

bool finishBook(Rescue& rescue, ZimBook& book, const ZimDescription& description, std::string& failure) {
    // finish calls this while it waits on the writer, each time about a second passes without the
    // socket being ready. Returning false stops the writer and makes finish fail as interrupted.
    // The captured references suffice, as finish drops the function before it returns.
    return book.zim().finish(description, kTopIndexPage, failure, [&rescue, &book] {
        book.showProgress();
        return !stopAsked(rescue);
    });
}

}  // namespace morn::all
