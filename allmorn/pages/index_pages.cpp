// The index of a rescue; see index_pages.h.
#include "index_pages.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "reading_order.h"
#include "shown_name.h"

namespace morn::all {

namespace {

constexpr int kRowCount = kKanaRowCount + 1;
// ASCII, so that the file names are the same on every file system.
constexpr std::array<const char*, kRowCount> kRowFileNames = {"a",  "ka", "sa", "ta", "na",   "ha",
                                                              "ma", "ya", "ra", "wa", "other"};
constexpr std::array<const char*, kKanaRowCount> kRowLetters = {"あ", "か", "さ", "た", "な",
                                                                "は", "ま", "や", "ら", "わ"};
// Letters beyond these tell no more pages apart: articles of a reading so
// long and so common go on numbered pages.
constexpr size_t kDeepestCut = 8;

// From a page in "index/" back to the output directory.
const std::string kUp = rootPrefixOf(kIndexDirectory);

// The row is kept beside the key because it is compared before the key and also picks the entry's
// place in a plan's rows.
struct SortKey {
    int row;
    std::string key;
};

// Sorting and planning both take their keys from here, so the order of the entries and the rows
// they are filed in agree.
SortKey sortKeyOf(const IndexEntry& entry) {
    // An entry with no words of its own is named, and so filed, by its label.
    std::string reading =
        entry.title.empty() && entry.reading.empty() ? entry.label : readingOf(entry.title, entry.reading);
    std::string key = collationKey(reading);
    // Values in braces are evaluated from left to right, so the row is read from the key before
    // the key is moved away.
    return {kanaRowOfKey(key), std::move(key)};
}

bool comesBefore(const SortKey& a, const SortKey& b) {
    return a.row != b.row ? a.row < b.row : a.key < b.key;
}

// One index page of a row: entries [begin, end) of the row's list, whose
// keys are told apart by their first `depth` letters.
struct RowPart {
    size_t begin = 0;
    size_t end = 0;
    size_t depth = 1;
    size_t chunk = 0;  // 1, 2, … when one reading fills several pages; 0 otherwise
    std::string path;
    std::string label;  // empty when the row has a single page
};

struct Row {
    std::vector<size_t> entries;  // indices into the encyclopaedia's entries, in its order
    std::vector<RowPart> parts;
};

// Cuts [begin, end) of a row, whose keys share their first depth - 1
// letters, where the depth-th letter changes, neighbours sharing a page
// while they fit; a group longer than a page is cut again by the next
// letter.
void cutByLetters(const std::vector<const std::string*>& keys, size_t begin, size_t end, size_t depth,
                  std::vector<RowPart>& parts) {
    RowPart current{begin, begin, depth, 0, "", ""};
    for (size_t groupBegin = begin; groupBegin < end;) {
        const std::string letters = leadingLettersOfKey(*keys[groupBegin], depth);
        size_t groupEnd = groupBegin + 1;
        while (groupEnd < end && leadingLettersOfKey(*keys[groupEnd], depth) == letters) ++groupEnd;
        const size_t groupSize = groupEnd - groupBegin;
        if (current.end > current.begin &&
            current.end - current.begin + groupSize > kMostArticlesPerIndexPage) {
            parts.push_back(current);
            current = {groupBegin, groupBegin, depth, 0, "", ""};
        }
        if (groupSize > kMostArticlesPerIndexPage) {
            // Keys alike in every letter that counts are one reading, which
            // only numbered pages tell apart.
            const bool further =
                depth < kDeepestCut && leadingLettersOfKey(*keys[groupBegin], kDeepestCut) !=
                                           leadingLettersOfKey(*keys[groupEnd - 1], kDeepestCut);
            if (further) {
                cutByLetters(keys, groupBegin, groupEnd, depth + 1, parts);
            } else {
                size_t chunk = 1;
                for (size_t at = groupBegin; at < groupEnd; at += kMostArticlesPerIndexPage, ++chunk)
                    parts.push_back(
                        {at, std::min(at + kMostArticlesPerIndexPage, groupEnd), depth, chunk, "", ""});
            }
            current = {groupEnd, groupEnd, depth, 0, "", ""};
        } else {
            if (current.end == current.begin) current.begin = groupBegin;
            current.end = groupEnd;
        }
        groupBegin = groupEnd;
    }
    if (current.end > current.begin) parts.push_back(current);
}

std::vector<RowPart> cutRow(const std::vector<const std::string*>& keys) {
    std::vector<RowPart> parts;
    if (keys.size() <= kMostArticlesPerIndexPage) {
        if (!keys.empty()) parts.push_back({0, keys.size(), 1, 0, "", ""});
        return parts;
    }
    cutByLetters(keys, 0, keys.size(), 1, parts);
    return parts;
}

// The range a part holds: "か–き", "かあ–かお", "さくら (2)".
std::string partLabel(const RowPart& part, const std::vector<const std::string*>& keys,
                      const std::string& rowLetter) {
    // Pages of one reading are named by the whole of it.
    const size_t depth = part.chunk != 0 ? kDeepestCut : part.depth;
    std::string first = leadingLettersOfKey(*keys[part.begin], depth);
    std::string last = leadingLettersOfKey(*keys[part.end - 1], depth);
    if (first.empty()) first = rowLetter;
    if (last.empty()) last = rowLetter;
    if (part.chunk != 0) return first + " (" + std::to_string(part.chunk) + ")";
    return last == first ? first : first + "–" + last;
}

// Takes the path and the text unescaped and escapes both. The mark of the current page is also
// what the style sheet uses to show the link bold.
std::string link(const std::string& href, std::string_view text, bool current = false) {
    return "<a href=\"" + escapeUrlPath(href) + "\"" + (current ? " aria-current=\"page\"" : "") + ">" +
           escapeHtml(text) + "</a>";
}

// The id of an entry on its page: its article's page name without
// ".html" ("i12" for "12.html"), unique in an encyclopaedia.
std::string anchorOf(const IndexEntry& entry) {
    std::string name = nameOf(entry.page);
    if (name.ends_with(".html")) name.resize(name.size() - 5);
    return "i" + name;
}

// An entry as a dictionary prints it: the reading, then the title in
// brackets where it says more than the reading ("かき【柿】"); the title
// alone where it is its own reading ("カメラ"), the label in brackets
// where there is no title.
std::string entryText(const IndexEntry& entry) {
    std::string reading;
    std::string bracketed;
    if (entry.title.empty()) {
        if (entry.reading.empty()) return escapeHtml(entry.label.empty() ? entry.page : entry.label);
        reading = entry.reading;
        bracketed = entry.label.empty() ? entry.page : entry.label;
    } else {
        reading = readingOf(entry.title, entry.reading);
        bracketed = withoutTrailingReading(entry.title, reading);
        if (reading == entry.title || bracketed.empty() || collationKey(bracketed) == collationKey(reading))
            return escapeHtml(entry.title);
    }
    return "<span class=\"reading\">" + escapeHtml(reading) + "</span>【" + escapeHtml(bracketed) + "】";
}

struct EncyclopaediaPlan {
    size_t number;  // 1, 2, … as in the page names
    std::array<Row, kRowCount> rows;
};

// What the index calls a row, in the jump bar and over its pages.
std::string rowLetter(int row, const InterfaceLabels& labels) {
    return row < kKanaRowCount ? kRowLetters[row] : labels.otherRowLetter;
}

std::string rowHeading(int row, const InterfaceLabels& labels) {
    return row < kKanaRowCount ? std::string(kRowLetters[row]) + labels.rowSuffix : labels.otherRowHeading;
}

std::string partHeading(int row, const RowPart& part, const InterfaceLabels& labels) {
    std::string heading = rowHeading(row, labels);
    if (!part.label.empty()) heading += " " + part.label;
    return heading;
}

EncyclopaediaPlan planEncyclopaedia(const Encyclopaedia& encyclopaedia, size_t number,
                                    const InterfaceLabels& labels) {
    EncyclopaediaPlan plan;
    plan.number = number;
    std::vector<SortKey> keys;
    keys.reserve(encyclopaedia.entries.size());
    for (const IndexEntry& entry : encyclopaedia.entries) keys.push_back(sortKeyOf(entry));
    for (size_t index = 0; index < keys.size(); ++index) plan.rows[keys[index].row].entries.push_back(index);
    for (int row = 0; row < kRowCount; ++row) {
        Row& planned = plan.rows[row];
        std::vector<const std::string*> rowKeys;
        rowKeys.reserve(planned.entries.size());
        for (size_t index : planned.entries) rowKeys.push_back(&keys[index].key);
        planned.parts = cutRow(rowKeys);
        std::string stem =
            std::string(kIndexDirectory) + "/" + std::to_string(number) + "-" + kRowFileNames[row];
        for (size_t at = 0; at < planned.parts.size(); ++at) {
            RowPart& part = planned.parts[at];
            part.path = stem;
            if (at != 0) {
                part.path += '-';
                part.path += std::to_string(at + 1);
            }
            part.path += ".html";
            if (planned.parts.size() > 1) part.label = partLabel(part, rowKeys, rowLetter(row, labels));
        }
    }
    return plan;
}

// What names an encyclopaedia among several: its title and its directory.
std::string encyclopaediaName(const Encyclopaedia& encyclopaedia) {
    return encyclopaedia.title.empty() ? encyclopaedia.name
                                       : encyclopaedia.title + " — " + encyclopaedia.name;
}

std::string rowPage(const Encyclopaedia& encyclopaedia, const EncyclopaediaPlan& plan, int row,
                    size_t partIndex, bool named, const InterfaceLabels& labels) {
    const Row& planned = plan.rows[row];
    const RowPart& part = planned.parts[partIndex];
    const std::string heading = partHeading(row, part, labels);
    std::string title = named ? encyclopaediaName(encyclopaedia) + " — " + heading : heading;

    std::string page = pageHead(title, kUp, labels);
    page += "<nav class=\"rows\">" + link(kUp + kTopIndexPage, labels.index);
    for (int other = 0; other < kRowCount; ++other) {
        const Row& shown = plan.rows[other];
        page += ' ';
        if (shown.parts.empty()) {
            page += "<span>" + escapeHtml(rowLetter(other, labels)) + "</span>";
        } else {
            page += link(kUp + shown.parts.front().path, rowLetter(other, labels), other == row);
        }
    }
    page += "</nav>\n";
    if (planned.parts.size() > 1) {
        page += "<nav class=\"parts\">";
        for (size_t at = 0; at < planned.parts.size(); ++at) {
            if (at != 0) page += ' ';
            page += link(kUp + planned.parts[at].path, planned.parts[at].label, at == partIndex);
        }
        page += "</nav>\n";
    }
    page += "<h1>" + escapeHtml(title) + "</h1>\n<ul class=\"articles\">\n";
    for (size_t at = part.begin; at < part.end; ++at) {
        const IndexEntry& entry = encyclopaedia.entries[planned.entries[at]];
        page += "<li id=\"" + escapeHtml(anchorOf(entry)) + "\"><a href=\"" +
                escapeUrlPath(kUp + entry.page) + "\">" + entryText(entry) + "</a></li>\n";
    }
    page += "</ul>\n";
    page += kPageEnd;
    return page;
}

// The note on the top page under an encyclopaedia that the disc's damage
// took all of, or some of; the report says which file and how much.
std::string damageNote(const Encyclopaedia& encyclopaedia, const InterfaceLabels& labels) {
    if (!encyclopaedia.damaged) return "";
    return std::string("<p class=\"damaged\">") +
           (encyclopaedia.entries.empty() ? labels.unreadable : labels.partlyUnreadable) + "</p>\n";
}

// The rows of one encyclopaedia on the top page, each with its count and,
// when cut, every part.
std::string rowList(const EncyclopaediaPlan& plan, const InterfaceLabels& labels) {
    std::string list = "<ul class=\"rows\">\n";
    for (int row = 0; row < kRowCount; ++row) {
        const Row& planned = plan.rows[row];
        if (planned.parts.empty()) continue;
        std::string count = " (" + std::to_string(planned.entries.size()) + ")";
        if (planned.parts.size() == 1) {
            list += "<li>" + link(planned.parts.front().path, rowHeading(row, labels)) + count + "</li>\n";
            continue;
        }
        list += "<li>" + escapeHtml(rowHeading(row, labels)) + count + "\n<ul class=\"parts\">\n";
        for (const RowPart& part : planned.parts)
            list += "<li>" + link(part.path, part.label) + " (" + std::to_string(part.end - part.begin) +
                    ")</li>\n";
        list += "</ul></li>\n";
    }
    list += "</ul>\n";
    return list;
}

// The first of the disc's other files the top page links; the report
// names them all.
constexpr size_t kMostOtherFilesListed = 1000;

std::string topPage(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<EncyclopaediaPlan>& plans, const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages,
                    const std::vector<CopiedOtherFile>& otherFiles, const InterfaceLabels& labels,
                    std::string_view title) {
    std::string page = pageHead(title, "", labels);
    page += "<h1>" + escapeHtml(title) + "</h1>\n<p>" + escapeHtml(labels.reportNote) +
            "<a href=\"report.txt\">report.txt</a></p>\n";
    size_t total = 0;
    for (const Encyclopaedia& encyclopaedia : encyclopaedias) total += encyclopaedia.entries.size();
    page += "<h2>" + escapeHtml(labels.articles) + " (" + std::to_string(total) + ")</h2>\n";
    for (size_t at = 0; at < encyclopaedias.size(); ++at) {
        if (encyclopaedias.size() > 1) {
            page += "<h3>" + escapeHtml(encyclopaediaName(encyclopaedias[at])) + " (" +
                    std::to_string(encyclopaedias[at].entries.size()) + ")</h3>\n";
        }
        page += damageNote(encyclopaedias[at], labels);
        page += rowList(plans[at], labels);
    }
    if (!pictures.empty()) {
        page += "<h2>" + escapeHtml(labels.pictures) + "</h2>\n<ul class=\"pictures\">\n";
        for (const IndexedPictures& archive : pictures) {
            page += "<li>" + link(archive.page, archive.directory.empty() ? "." : archive.directory) + " (" +
                    std::to_string(archive.count) + ")</li>\n";
        }
        page += "</ul>\n";
    }
    if (!storages.empty()) {
        page += "<h2>" + escapeHtml(labels.compoundFiles) + "</h2>\n<ul class=\"storages\">\n";
        for (const IndexedStorage& storage : storages) {
            page += "<li><a href=\"" + escapeUrlPath(storage.directory) + "/\">" + escapeHtml(storage.file) +
                    "</a></li>\n";
        }
        page += "</ul>\n";
    }
    if (!otherFiles.empty()) {
        // A disc of countless small files would make a page no one reads:
        // the report lists every one.
        page += "<h2>" + escapeHtml(labels.otherFiles) + " (" + std::to_string(otherFiles.size()) +
                ")</h2>\n<ul class=\"storages\">\n";
        const size_t shown = std::min(otherFiles.size(), kMostOtherFilesListed);
        for (size_t at = 0; at < shown; ++at)
            page += "<li>" + link(otherFiles[at].outputPath, shownName(otherFiles[at].discPath)) + "</li>\n";
        if (shown < otherFiles.size()) {
            page += "<li>" + escapeHtml(labels.moreCandidatesBefore) +
                    std::to_string(otherFiles.size() - shown) + escapeHtml(labels.moreCandidatesAfter) +
                    "</li>\n";
        }
        page += "</ul>\n";
    }
    page += kPageEnd;
    return page;
}

}  // namespace

const char kIndexStyle[] =
    "nav.rows,nav.parts{display:flex;flex-wrap:wrap;gap:0 .25em;margin:.5em 0}"
    // Every kana and every part a tap target of 44px at least.
    "nav.rows a,nav.rows span,nav.parts a{display:inline-flex;align-items:center;justify-content:center;"
    "min-width:44px;min-height:44px}"
    "nav.rows span{color:#aaa}"
    "nav a[aria-current]{font-weight:bold;text-decoration:none;color:inherit}"
    "ul.rows>li{margin:.2em 0}"
    "ul.rows a{display:inline-flex;align-items:center;justify-content:center;min-height:44px;min-width:44px;"
    "padding:0 .4em;box-sizing:border-box}"
    "ul.pictures a,ul.storages a{display:inline-flex;align-items:center;min-height:44px}"
    "ul.parts{display:flex;flex-wrap:wrap;gap:0 1.2em;padding-left:1.5em;list-style:none}"
    "ul.articles{list-style:none;padding:0}"
    "ul.articles a{display:block;padding:.5em 0;min-height:44px;box-sizing:border-box}"
    // The entry an article's "up" link came to.
    "ul.articles li:target{background:#fff3c4}";

// Has to run before planIndex, which takes the entries in the order it finds them. The keys are
// computed once and positions are sorted in place of entries, so the comparisons build no strings.
void sortIntoReadingOrder(Encyclopaedia& encyclopaedia) {
    std::vector<IndexEntry>& entries = encyclopaedia.entries;
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const IndexEntry& entry : entries) keys.push_back(sortKeyOf(entry));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so entries with equal row and key keep the order they came in.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return comesBefore(keys[a], keys[b]); });
    std::vector<IndexEntry> sorted;
    sorted.reserve(entries.size());
    // Moving begins only after the sort is finished, and each position occurs once in the order,
    // so no entry is taken twice.
    for (size_t index : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures, const std::vector<IndexedStorage>& storages,
                    const InterfaceLabels& labels, std::string_view title,
                    const std::vector<CopiedOtherFile>& otherFiles) {
    std::vector<EncyclopaediaPlan> plans;
    plans.reserve(encyclopaedias.size());
    for (size_t at = 0; at < encyclopaedias.size(); ++at)
        plans.push_back(planEncyclopaedia(encyclopaedias[at], at + 1, labels));

    IndexPlan plan;
    if (title.empty()) title = labels.untitled;
    // The top page is the book's main page, and is called as the book is.
    plan.pages.push_back({"index.html",
                          topPage(encyclopaedias, plans, pictures, storages, otherFiles, labels, title),
                          std::string(title)});
    plan.listedOn.resize(encyclopaedias.size());
    plan.anchors.resize(encyclopaedias.size());
    bool named = encyclopaedias.size() > 1;
    for (size_t at = 0; at < encyclopaedias.size(); ++at) {
        const Encyclopaedia& encyclopaedia = encyclopaedias[at];
        std::vector<std::string>& listedOn = plan.listedOn[at];
        listedOn.resize(encyclopaedia.entries.size());
        std::vector<std::string>& anchors = plan.anchors[at];
        anchors.reserve(encyclopaedia.entries.size());
        for (const IndexEntry& entry : encyclopaedia.entries) anchors.push_back(anchorOf(entry));
        for (int row = 0; row < kRowCount; ++row) {
            const Row& planned = plans[at].rows[row];
            for (size_t part = 0; part < planned.parts.size(); ++part) {
                const RowPart& cut = planned.parts[part];
                for (size_t index = cut.begin; index < cut.end; ++index)
                    listedOn[planned.entries[index]] = cut.path;
                plan.pages.push_back({cut.path, rowPage(encyclopaedia, plans[at], row, part, named, labels),
                                      partHeading(row, cut, labels)});
            }
        }
    }
    return plan;
}

}  // namespace morn::all
