// What a reader opens; see reader_pages.h.
#include "reader_pages.h"

#include <unordered_map>

#include "article_pages.h"
#include "index_pages.h"
#include "search_index.h"
#include "style_sheet.h"

namespace morn::all {

namespace {

// SOURCE's last name, "disc" when it has none worth showing.
std::string sourceName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so "/mnt/cd/" is named "cd"; a lone "/" is left whole by
    // the loop and ends up as "disc".
    std::string name = nameOf(path);
    return name.empty() || name == "." || name == ".." || name == "/" ? "disc" : name;
}

// Each item archive's articles as its encyclopaedia's index lists them.
std::vector<Encyclopaedia> encyclopaediasOf(const std::vector<RescuedItemArchive>& archives) {
    // The result keeps the order of `archives`, one entry for each, even for an archive without
    // articles: writeSearchFiles and writeReaderPages pair the two by position.
    std::vector<Encyclopaedia> encyclopaedias;
    for (const RescuedItemArchive& archive : archives) {
        Encyclopaedia encyclopaedia{archive.directory.empty() ? "." : archive.directory,
                                    {},
                                    encyclopaediaTitle(archive),
                                    archive.damaged};
        encyclopaedia.entries.reserve(archive.articles.size());
        // The position `at` goes into the entry because sorting moves the entries;
        // writeReaderPages reads it back to tell the article pages their order.
        for (size_t at = 0; at < archive.articles.size(); ++at) {
            const RescuedArticle& article = archive.articles[at];
            encyclopaedia.entries.push_back({article.title, article.reading,
                                             articlePagePath(archive.outputPath, article.item),
                                             articleLabel(archive.outputPath, article.item), at});
        }
        sortIntoReadingOrder(encyclopaedia);
        encyclopaedias.push_back(std::move(encyclopaedia));
    }
    return encyclopaedias;
}

void writeIndexPages(Rescue& rescue, const IndexPlan& plan) {
    IoError failure;
    for (const IndexPage& page : plan.pages) {
        OutputDirectory directory;
        // Opened anew for each page, as index.html lies at the top and others in "index". A page
        // that fails is reported and the rest are still written.
        if (!rescue.sink->openDirectory(directoryOf(page.path), OutputRole::kPage, directory, failure)) {
            rescue.report.failedToWrite(page.path, failure);
            continue;
        }
        const std::string title = page.label.empty() ? page.path : page.label;
        if (!rescue.sink->deliver(directory, nameOf(page.path), OutputRole::kPage, page.html, failure, title))
            rescue.report.failedToWrite(page.path, failure);
    }
    OutputDirectory top;
    // Delivery is tried only once the directory is open, so whichever step fails, `failure` is
    // reported a single time.
    if (!rescue.sink->openDirectory("", OutputRole::kStyleSheet, top, failure) ||
        !rescue.sink->deliver(top, kStyleSheetName, OutputRole::kStyleSheet, styleSheet(), failure,
                              kStyleSheetName))
        rescue.report.failedToWrite(kStyleSheetName, failure);
}

// The search box's script and the files it searches, all in one directory.
void writeSearchFiles(Rescue& rescue, const std::vector<Encyclopaedia>& encyclopaedias) {
    // Each entry points into rescue.contents, so the item archives must stay where they are until
    // searchIndexFiles has read them.
    std::vector<SearchedArchive> archives;
    for (size_t at = 0; at < encyclopaedias.size(); ++at)
        archives.push_back({&rescue.contents.itemArchives[at], encyclopaedias[at].name});
    std::vector<SearchFile> files = searchIndexFiles(archives);
    // The script joins the data files so that one loop delivers them all; only the last component
    // of each path is used there, "search.js" for this one.
    files.push_back({kSearchScriptPath, searchScript()});
    IoError failure;
    OutputDirectory directory;
    if (!rescue.sink->openDirectory(kSearchDirectory, OutputRole::kScript, directory, failure)) {
        // Without the directory no file can be delivered, so one report stands for all of them.
        rescue.report.failedToWrite(kSearchDirectory, failure);
        return;
    }
    for (SearchFile& file : files) {
        // The bytes are moved out, but the path stays intact for the report below.
        if (!rescue.sink->deliver(directory, nameOf(file.path), OutputRole::kScript, std::move(file.bytes),
                                  failure))
            rescue.report.failedToWrite(file.path, failure);
    }
}

}  // namespace

// Only the front article is looked at: if an archive's articles begin with item 3, the result is
// empty, so that an ordinary article's title is not taken for the encyclopaedia's.
std::string encyclopaediaTitle(const RescuedItemArchive& archive) {
    return archive.articles.empty() || archive.articles.front().item != 0 ? ""
                                                                          : archive.articles.front().title;
}

std::string rescueTitle(const std::string& given, const std::string& volumeLabel, const std::string& source,
                        const RescuedContents& contents) {
    if (!given.empty()) return given;
    if (!volumeLabel.empty()) return volumeLabel;
    std::string only;
    for (const RescuedItemArchive& archive : contents.itemArchives) {
        if (archive.articles.empty()) continue;
        // A filled `only` means that an archive with articles came before, so this is the second
        // and no single title fits. That holds because an empty title returns at once below.
        // Archives of 0, 500 and 300 articles skip the first, take the second's title, then fall
        // back to SOURCE's name at the third.
        if (!only.empty()) return sourceName(source);
        only = encyclopaediaTitle(archive);
        if (only.empty()) return sourceName(source);
    }
    return only.empty() ? sourceName(source) : only;
}

void writeReaderPages(Rescue& rescue) {
    const std::vector<RescuedItemArchive>& archives = rescue.contents.itemArchives;
    std::vector<Encyclopaedia> encyclopaedias = encyclopaediasOf(archives);
    // Planned before any article page is written, because those pages need to know which index
    // pages list them; `listedOn` and `anchors` are read below by archive position.
    IndexPlan plan =
        planIndex(encyclopaedias, rescue.contents.pictures, rescue.contents.storages,
                  interfaceLabels(rescue.options.language), rescue.title, rescue.contents.otherFiles);
    std::unordered_map<std::string, std::string> labelOf;
    for (const IndexPage& page : plan.pages) labelOf.emplace(page.path, page.label);
    std::vector<ArticleOrder> orders(archives.size());
    for (size_t archive = 0; archive < archives.size(); ++archive) {
        ArticleOrder& order = orders[archive];
        // The entries are sorted by now: if the archive's third article comes first in reading
        // order, `sorted` begins with 2.
        for (const IndexEntry& entry : encyclopaedias[archive].entries) order.sorted.push_back(entry.article);
        order.listedOn = plan.listedOn[archive];
        // Labels are added in step with `listedOn`, so that the same position in both lists means
        // the same page; a path the plan has no page for gets an empty label.
        for (const std::string& path : order.listedOn) order.listedOnLabel.push_back(labelOf[path]);
        order.listedOnAnchor = plan.anchors[archive];
    }
    writeArticlePages(rescue, orders);
    // If goesOn says no after the article pages, neither the index pages, the style sheet nor the
    // search files are written.
    if (!goesOn(rescue)) return;
    writeIndexPages(rescue, plan);
    writeSearchFiles(rescue, encyclopaedias);
}

}  // namespace morn::all
