// The index of a rescue; see index_pages.h.
#include "index_pages.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "reading_order.h"

namespace morn::all {

namespace {

constexpr int kRowCount = kKanaRowCount + 1;
// ASCII, so that the file names are the same on every file system.
constexpr std::array<const char*, kRowCount> kRowFileNames = {"a",  "ka", "sa", "ta", "na",   "ha",
                                                              "ma", "ya", "ra", "wa", "other"};
constexpr std::array<const char*, kRowCount> kRowLetters = {"あ", "か", "さ", "た", "な", "は",
                                                            "ま", "や", "ら", "わ", "他"};
constexpr std::array<const char*, kRowCount> kRowHeadings = {"あ", "か", "さ", "た", "な",    "は",
                                                             "ま", "や", "ら", "わ", "その他"};

// From a page in "index/" back to the output directory.
const std::string kUp = rootPrefixOf(kIndexDirectory);

struct SortKey {
    int row;
    std::string key;
};

SortKey sortKeyOf(const IndexEntry& entry) {
    // An entry with no words of its own is named, and so filed, by its label.
    std::string reading =
        entry.title.empty() && entry.reading.empty() ? entry.label : readingOf(entry.title, entry.reading);
    std::string key = collationKey(reading);
    return {kanaRowOfKey(key), std::move(key)};
}

bool comesBefore(const SortKey& a, const SortKey& b) {
    return a.row != b.row ? a.row < b.row : a.key < b.key;
}

// One index page of a row: entries [begin, end) of the row's list.
struct RowPart {
    size_t begin = 0;
    size_t end = 0;
    size_t chunk = 0;  // 1, 2, … when one letter fills several pages; 0 otherwise
    std::string path;
    std::string label;  // empty when the row has a single page
};

struct Row {
    std::vector<size_t> entries;  // indices into the encyclopaedia's entries, in its order
    std::vector<RowPart> parts;
};

// Cuts a long row where its head letter changes, neighbours sharing a page
// while they fit, and a letter longer than a page into numbered pages.
std::vector<RowPart> cutRow(const std::vector<std::string>& heads) {
    const size_t count = heads.size();
    std::vector<RowPart> parts;
    if (count <= kMostArticlesPerIndexPage) {
        if (count != 0) parts.push_back({0, count, 0, "", ""});
        return parts;
    }
    RowPart current;
    for (size_t groupBegin = 0; groupBegin < count;) {
        size_t groupEnd = groupBegin + 1;
        while (groupEnd < count && heads[groupEnd] == heads[groupBegin]) ++groupEnd;
        size_t groupSize = groupEnd - groupBegin;
        if (current.end > current.begin &&
            current.end - current.begin + groupSize > kMostArticlesPerIndexPage) {
            parts.push_back(current);
            current = {groupBegin, groupBegin, 0, "", ""};
        }
        if (groupSize > kMostArticlesPerIndexPage) {
            size_t chunk = 1;
            for (size_t begin = groupBegin; begin < groupEnd; begin += kMostArticlesPerIndexPage, ++chunk)
                parts.push_back(
                    {begin, std::min(begin + kMostArticlesPerIndexPage, groupEnd), chunk, "", ""});
            current = {groupEnd, groupEnd, 0, "", ""};
        } else {
            if (current.end == current.begin) current.begin = groupBegin;
            current.end = groupEnd;
        }
        groupBegin = groupEnd;
    }
    if (current.end > current.begin) parts.push_back(current);
    return parts;
}

std::string partLabel(const RowPart& part, const std::vector<std::string>& heads, int row) {
    const std::string& first = heads[part.begin];
    const std::string& last = heads[part.end - 1];
    std::string label = first.empty() ? kRowLetters[row] : first;
    if (part.chunk != 0) return label + " (" + std::to_string(part.chunk) + ")";
    if (last != first) {
        label += "–";
        label += last.empty() ? std::string(kRowLetters[row]) : last;
    }
    return label;
}

std::string link(const std::string& href, std::string_view text, bool current = false) {
    return "<a href=\"" + escapeUrlPath(href) + "\"" + (current ? " aria-current=\"page\"" : "") + ">" +
           escapeHtml(text) + "</a>";
}

std::string displayName(const IndexEntry& entry) {
    if (!entry.title.empty()) return entry.title;
    if (!entry.label.empty()) return entry.label;
    return entry.page;
}

// The reading is worth showing when the title does not already say it.
bool readingAddsSomething(const IndexEntry& entry) {
    if (entry.reading.empty() || entry.title.empty()) return !entry.reading.empty();
    if (entry.title.find(entry.reading) != std::string::npos) return false;
    return collationKey(entry.title) != collationKey(entry.reading);
}

struct EncyclopaediaPlan {
    size_t number;  // 1, 2, … as in the page names
    std::array<Row, kRowCount> rows;
};

EncyclopaediaPlan planEncyclopaedia(const Encyclopaedia& encyclopaedia, size_t number) {
    EncyclopaediaPlan plan;
    plan.number = number;
    std::vector<SortKey> keys;
    keys.reserve(encyclopaedia.entries.size());
    for (const IndexEntry& entry : encyclopaedia.entries) keys.push_back(sortKeyOf(entry));
    for (size_t index = 0; index < keys.size(); ++index) plan.rows[keys[index].row].entries.push_back(index);
    for (int row = 0; row < kRowCount; ++row) {
        Row& planned = plan.rows[row];
        std::vector<std::string> heads;
        heads.reserve(planned.entries.size());
        for (size_t index : planned.entries) heads.push_back(headLetterOfKey(keys[index].key));
        planned.parts = cutRow(heads);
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
            if (planned.parts.size() > 1) part.label = partLabel(part, heads, row);
        }
    }
    return plan;
}

std::string rowPage(const Encyclopaedia& encyclopaedia, const EncyclopaediaPlan& plan, int row,
                    size_t partIndex, bool named) {
    const Row& planned = plan.rows[row];
    const RowPart& part = planned.parts[partIndex];
    std::string heading = kRowHeadings[row];
    if (!part.label.empty()) heading += " " + part.label;
    std::string title = named ? encyclopaedia.name + " — " + heading : heading;

    std::string page = pageHead(title, kUp);
    page += "<nav class=\"rows\">" + link(kUp + kTopIndexPage, "index");
    for (int other = 0; other < kRowCount; ++other) {
        const Row& shown = plan.rows[other];
        page += ' ';
        if (shown.parts.empty()) {
            page += "<span>" + std::string(kRowLetters[other]) + "</span>";
        } else {
            page += link(kUp + shown.parts.front().path, kRowLetters[other], other == row);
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
        page += "<li>" + link(kUp + entry.page, displayName(entry));
        if (readingAddsSomething(entry))
            page += "<span class=\"reading\">" + escapeHtml(entry.reading) + "</span>";
        page += "</li>\n";
    }
    page += "</ul>\n";
    page += kPageEnd;
    return page;
}

// The note on the top page under an encyclopaedia that the disc's damage
// took all of, or some of; the report says which file and how much.
constexpr const char* kUnreadableNote = "この百科事典はディスクの損傷のため読めませんでした";
constexpr const char* kPartlyUnreadableNote = "この百科事典の一部はディスクの損傷のため読めませんでした";

std::string damageNote(const Encyclopaedia& encyclopaedia) {
    if (!encyclopaedia.damaged) return "";
    return std::string("<p class=\"damaged\">") +
           (encyclopaedia.entries.empty() ? kUnreadableNote : kPartlyUnreadableNote) + "</p>\n";
}

// The rows of one encyclopaedia on the top page, each with its count and,
// when cut, every part.
std::string rowList(const EncyclopaediaPlan& plan) {
    std::string list = "<ul class=\"rows\">\n";
    for (int row = 0; row < kRowCount; ++row) {
        const Row& planned = plan.rows[row];
        if (planned.parts.empty()) continue;
        std::string count = " (" + std::to_string(planned.entries.size()) + ")";
        if (planned.parts.size() == 1) {
            list += "<li>" + link(planned.parts.front().path, kRowHeadings[row]) + count + "</li>\n";
            continue;
        }
        list += "<li>" + std::string(kRowHeadings[row]) + count + "\n<ul class=\"parts\">\n";
        for (const RowPart& part : planned.parts)
            list += "<li>" + link(part.path, part.label) + " (" + std::to_string(part.end - part.begin) +
                    ")</li>\n";
        list += "</ul></li>\n";
    }
    list += "</ul>\n";
    return list;
}

std::string topPage(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<EncyclopaediaPlan>& plans, const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages) {
    std::string page = pageHead("Encyclopaedia", "");
    page +=
        "<h1>Encyclopaedia</h1>\n<p>What was rescued and what was not: <a "
        "href=\"report.txt\">report.txt</a></p>\n";
    size_t total = 0;
    for (const Encyclopaedia& encyclopaedia : encyclopaedias) total += encyclopaedia.entries.size();
    page += "<h2>Articles (" + std::to_string(total) + ")</h2>\n";
    for (size_t at = 0; at < encyclopaedias.size(); ++at) {
        if (encyclopaedias.size() > 1) {
            page += "<h3>" + escapeHtml(encyclopaedias[at].name) + " (" +
                    std::to_string(encyclopaedias[at].entries.size()) + ")</h3>\n";
        }
        page += damageNote(encyclopaedias[at]);
        page += rowList(plans[at]);
    }
    if (!pictures.empty()) {
        page += "<h2>Pictures</h2>\n<ul class=\"pictures\">\n";
        for (const IndexedPictures& archive : pictures) {
            page += "<li>" + link(archive.page, archive.directory.empty() ? "." : archive.directory) + " (" +
                    std::to_string(archive.count) + ")</li>\n";
        }
        page += "</ul>\n";
    }
    if (!storages.empty()) {
        page += "<h2>Compound files</h2>\n<ul class=\"storages\">\n";
        for (const IndexedStorage& storage : storages) {
            page += "<li><a href=\"" + escapeUrlPath(storage.directory) + "/\">" + escapeHtml(storage.file) +
                    "</a></li>\n";
        }
        page += "</ul>\n";
    }
    page += kPageEnd;
    return page;
}

}  // namespace

const char kIndexStyle[] =
    "nav.rows,nav.parts{display:flex;flex-wrap:wrap;gap:.2em .8em;margin:.5em 0}"
    "nav.rows span{color:#aaa}"
    "nav a[aria-current]{font-weight:bold;text-decoration:none;color:inherit}"
    "ul.rows>li{margin:.2em 0}"
    "ul.parts{display:flex;flex-wrap:wrap;gap:.2em 1.2em;padding-left:1.5em;list-style:none}"
    "ul.articles{list-style:none;padding:0}"
    "ul.articles li{padding:.15em 0}";

void sortIntoReadingOrder(Encyclopaedia& encyclopaedia) {
    std::vector<IndexEntry>& entries = encyclopaedia.entries;
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const IndexEntry& entry : entries) keys.push_back(sortKeyOf(entry));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return comesBefore(keys[a], keys[b]); });
    std::vector<IndexEntry> sorted;
    sorted.reserve(entries.size());
    for (size_t index : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

IndexPlan planIndex(const std::vector<Encyclopaedia>& encyclopaedias,
                    const std::vector<IndexedPictures>& pictures,
                    const std::vector<IndexedStorage>& storages) {
    std::vector<EncyclopaediaPlan> plans;
    plans.reserve(encyclopaedias.size());
    for (size_t at = 0; at < encyclopaedias.size(); ++at)
        plans.push_back(planEncyclopaedia(encyclopaedias[at], at + 1));

    IndexPlan plan;
    plan.pages.push_back({"index.html", topPage(encyclopaedias, plans, pictures, storages), "index"});
    plan.listedOn.resize(encyclopaedias.size());
    bool named = encyclopaedias.size() > 1;
    for (size_t at = 0; at < encyclopaedias.size(); ++at) {
        const Encyclopaedia& encyclopaedia = encyclopaedias[at];
        std::vector<std::string>& listedOn = plan.listedOn[at];
        listedOn.resize(encyclopaedia.entries.size());
        for (int row = 0; row < kRowCount; ++row) {
            const Row& planned = plans[at].rows[row];
            for (size_t part = 0; part < planned.parts.size(); ++part) {
                const RowPart& cut = planned.parts[part];
                for (size_t index = cut.begin; index < cut.end; ++index)
                    listedOn[planned.entries[index]] = cut.path;
                std::string label = kRowHeadings[row];
                if (!cut.label.empty()) label += " " + cut.label;
                plan.pages.push_back({cut.path, rowPage(encyclopaedia, plans[at], row, part, named), label});
            }
        }
    }
    return plan;
}

}  // namespace morn::all
