// The search box's files; see search_index.h.
#include "search_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "page_frame.h"
#include "page_paths.h"
#include "reading_order.h"
#include "utf8.h"

namespace morn::all {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code points of `text`; a byte that does not start a whole, shortest
// UTF-8 sequence is U+FFFD, as a browser would read it.
std::u32string codePointsOf(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        points += character.whole ? character.codePoint : kReplacement;
        at += character.length;
    }
    return points;
}

std::string utf8Of(const std::u32string& points) {
    std::string text;
    text.reserve(points.size() * 3);
    for (char32_t point : points) appendUtf8(text, point);
    return text;
}

// What the browser will hold of a text from the disc: valid UTF-8.
std::string validUtf8(std::string_view text) { return utf8Of(codePointsOf(text)); }

std::string backwards(std::string_view text) {
    std::u32string points = codePointsOf(text);
    std::reverse(points.begin(), points.end());
    return utf8Of(points);
}

// One article as a result shows it and links it.
struct SearchRecord {
    std::string title;    // as shown; may be empty
    std::string reading;  // empty when it is the title or there is none
    size_t book = 0;
    uint32_t item = 0;
};

struct SearchKey {
    std::string key;  // folded, read forwards or backwards
    size_t record = 0;
};

std::string numberedPath(char kind, size_t chunk) {
    return std::string(kSearchDirectory) + "/" + kind + std::to_string(chunk) + ".js";
}

// The chunks of one sorted list of keys, and the first key of each.
void writeChunks(char kind, std::vector<SearchKey>& keys, const std::vector<SearchRecord>& records,
                 std::vector<SearchFile>& files, std::string& firstKeys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SearchKey& a, const SearchKey& b) { return a.key < b.key; });
    firstKeys += '[';
    for (size_t start = 0, chunk = 0; start < keys.size(); start += kKeysPerSearchChunk, ++chunk) {
        const size_t end = std::min(keys.size(), start + kKeysPerSearchChunk);
        if (chunk != 0) firstKeys += ',';
        firstKeys += javaScriptString(keys[start].key);
        std::string bytes = "mornSearch.chunk(\"";
        bytes += kind;
        bytes += "\"," + std::to_string(chunk) + ",[";
        for (size_t at = start; at < end; ++at) {
            const SearchRecord& record = records[keys[at].record];
            if (at != start) bytes += ",\n";
            bytes += javaScriptString(record.title) + ',' + javaScriptString(record.reading) + ',' +
                     std::to_string(record.book) + ',' + std::to_string(record.item);
        }
        bytes += "]);\n";
        files.push_back({numberedPath(kind, chunk), std::move(bytes)});
    }
    firstKeys += ']';
}

}  // namespace

// Hidden until the script shows it, whatever display the form has; a
// result is a line of its own, tall enough to tap.
const char kSearchStyle[] =
    "form.search{display:flex;flex-wrap:wrap;align-items:center;gap:.25em .75em;margin:.5em 0 1em}"
    "form.search[hidden]{display:none}"
    "form.search input[type=search]{flex:1 1 12em;min-width:0;font-size:1rem;padding:.4em}"
    "form.search button{font-size:1rem;padding:.4em .8em}"
    ".search-modes{display:flex;flex-wrap:wrap;gap:0 .75em}"
    ".search-modes label{white-space:nowrap;padding:.3em 0}"
    ".search-results{flex-basis:100%}"
    ".search-results ul{list-style:none;margin:0;padding:0}"
    ".search-results li a{display:inline-block;padding:.35em 0}"
    ".search-book{color:#555;font-size:90%;margin-left:.75em}"
    ".search-note{color:#555;margin:.25em 0}";

std::string javaScriptString(std::string_view text) {
    std::string literal = "\"";
    literal.reserve(text.size() + 8);
    for (char32_t point : codePointsOf(text)) {
        // "<" too, so that no "</script>" or "<!--" ever stands in the file,
        // whatever takes it for what.
        const bool escaped = point < 0x20 || point == 0x7F || point == '"' || point == '\\' || point == '<' ||
                             point == '>' || point == 0x2028 || point == 0x2029 || point == 0xFEFF;
        if (!escaped) {
            appendUtf8(literal, point);
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(point));
        literal += code;
    }
    literal += '"';
    return literal;
}

std::string titleWithoutReading(std::string_view title, std::string_view reading) {
    if (reading.empty()) return std::string(title);
    std::string_view shown = withoutTrailingReading(title, reading);
    if (shown.size() == title.size()) return std::string(title);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    if (shown.ends_with("\u3000")) shown.remove_suffix(3);
    return std::string(shown.empty() ? title : shown);
}

std::vector<SearchFile> searchIndexFiles(const std::vector<SearchedArchive>& archives) {
    std::vector<SearchRecord> records;
    std::vector<SearchKey> forwards, backwardsKeys;
    std::string books = "[";
    for (size_t book = 0; book < archives.size(); ++book) {
        const RescuedItemArchive& archive = *archives[book].archive;
        const std::string anyPage = articlePagePath(archive.outputPath, 0);
        const std::string pages = anyPage.substr(0, anyPage.size() - articlePageName(0).size());
        if (book != 0) books += ',';
        books += "{name:" + javaScriptString(archives[book].name) +
                 ",pages:" + javaScriptString(escapeUrlPath(pages)) + '}';
        for (const RescuedArticle& article : archive.articles) {
            // Filed as the index files it: by its YOMI1, else the kana in
            // its title's parentheses, else the title.
            const std::string reading = validUtf8(readingOf(article.title, article.reading));
            const std::string title = titleWithoutReading(validUtf8(article.title), reading);
            const std::string foldedTitle = foldForSearch(title);
            const std::string foldedReading = foldForSearch(reading);
            if (foldedTitle.empty() && foldedReading.empty()) continue;
            const size_t record = records.size();
            records.push_back({title, reading == title ? "" : reading, book, article.item});
            for (const std::string* key : {&foldedTitle, &foldedReading}) {
                if (key->empty() || (key == &foldedReading && foldedReading == foldedTitle)) continue;
                forwards.push_back({*key, record});
                backwardsKeys.push_back({backwards(*key), record});
            }
        }
    }
    books += ']';
    std::vector<SearchFile> files;
    std::string prefixKeys, suffixKeys;
    writeChunks('p', forwards, records, files, prefixKeys);
    writeChunks('s', backwardsKeys, records, files, suffixKeys);
    files.insert(files.begin(), SearchFile{kSearchIndexPath, "mornSearch.index({books:" + books + ",p:" +
                                                                 prefixKeys + ",s:" + suffixKeys + "});\n"});
    return files;
}

}  // namespace morn::all
