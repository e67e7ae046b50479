// The HTML pages of a rescue; see html_writer.h.
#include "html_writer.h"

#include "index_pages.h"
#include "picture_pages.h"

#include <algorithm>
#include <cstring>

namespace morn::all {

namespace {

// The longest tag recognised as one; a "<" with no ">" within reach is text.
constexpr size_t kMaxTagLength = 256;

// The class names are shared with the code below: renderArticle writes "tag" and indexPage writes
// "reading", so a rename has to be made in both places.
constexpr const char* kBaseStyle =
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    "body{font-family:sans-serif;max-width:48em;margin:1em auto;padding:0 1em;line-height:1.6;"
    "overflow-wrap:anywhere}"
    "img,svg{max-width:100%;height:auto}"
    ".tag{color:#777;font-family:monospace;font-size:90%}"
    ".reading{color:#555;margin-left:1em}"
    "figure{display:inline-block;margin:1em;vertical-align:top;text-align:center}"
    "figure img{max-width:20em;max-height:20em;border:1px solid #ccc}";

// On paper the text alone: no navigation, no switches, links as plain words.
constexpr const char* kPrintStyle =
    "@media print{nav,.no-print{display:none!important}"
    "body{max-width:none;margin:0;padding:0;font-size:11pt}a{color:inherit;text-decoration:none}}";

// What readTag found. `name` is a view into the text that was read, so it is valid only as long as
// that text. When `length` is 0 the other fields keep their defaults.
struct Tag {
    size_t length = 0;  // of the whole tag, "<" to ">"; 0 when none starts here
    bool closing = false;
    std::string_view name;
};

// The slash is among the ends so that a tag closed in itself, such as CR with a slash after it,
// still has the name "CR".
bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '>' || c == '/' || c == '\n'; }

// The tag that starts at text[at], which is "<".
Tag readTag(std::string_view text, size_t at) {
    Tag tag;
    // The limit counts both brackets, so a tag of exactly 256 bytes is still recognised.
    size_t limit = std::min(text.size(), at + kMaxTagLength);
    size_t end = at + 1;
    while (end < limit && text[end] != '>' && text[end] != '<' && text[end] != '\n') ++end;
    // The scan also stops at another "<" or at a line break, so a stray "<" in running text does
    // not swallow the real tag after it.
    if (end >= limit || text[end] != '>') return tag;
    size_t nameStart = at + 1;
    if (nameStart < end && text[nameStart] == '/') {
        tag.closing = true;
        ++nameStart;
    }
    size_t nameEnd = nameStart;
    while (nameEnd < end && !isNameEnd(text[nameEnd])) ++nameEnd;
    tag.name = text.substr(nameStart, nameEnd - nameStart);
    // For a closing TITLE tag at position 0, `end` is 7, the name runs from 2 to 7 and the length
    // is 8.
    tag.length = end + 1 - at;
    return tag;
}

// The sizes are compared first because the view has no terminating zero, and because a longer name
// that merely begins with `name` must not match. Case is ignored.
bool named(const Tag& tag, const char* name) {
    return tag.name.size() == std::strlen(name) && ::strncasecmp(tag.name.data(), name, tag.name.size()) == 0;
}

// The content of the first element `name`, or empty.
std::string elementText(std::string_view text, const char* name) {
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        Tag open = readTag(text, at);
        // Whatever is no tag, or another one, is stepped over by a single "<", so an element
        // nested inside others is found as well.
        if (open.length == 0 || open.closing || !named(open, name)) continue;
        size_t contentStart = at + open.length;
        for (size_t end = text.find('<', contentStart); end != std::string_view::npos;
             end = text.find('<', end + 1)) {
            Tag close = readTag(text, end);
            if (close.length != 0 && close.closing && named(close, name)) {
                // The content is returned raw, with any tags inside it and nothing escaped.
                return std::string(text.substr(contentStart, end - contentStart));
            }
        }
        // The first opening tag decides: if it is never closed the result is empty, even if a
        // complete element would follow.
        return "";
    }
    return "";
}

// Katakana sorts with the hiragana of the same sound: U+30A1..U+30F6 map
// to U+3041..U+3096 (the UTF-8 forms E3 82 A1..E3 83 B6 and E3 81 81..E3
// 82 96).
std::string sortKey(const IndexedArticle& article) {
    // An article without a reading is sorted by its title, among the readings of the others.
    std::string key = article.reading.empty() ? article.title : article.reading;
    for (size_t at = 0; at + 2 < key.size(); ++at) {
        // In UTF-8 the byte E3 only ever begins a three-byte character, so a scan byte by byte
        // cannot mistake the middle of another character for one.
        if (static_cast<uint8_t>(key[at]) != 0xE3) continue;
        unsigned codePoint =
            (static_cast<uint8_t>(key[at + 1]) & 0x3Fu) << 6 | (static_cast<uint8_t>(key[at + 2]) & 0x3Fu);
        codePoint |= 0x3000;
        if (codePoint >= 0x30A1 && codePoint <= 0x30F6) {
            // U+30A2 becomes U+3042, that is E3 82 A2 becomes E3 81 82. The lead byte is the same
            // in both ranges, so two bytes are rewritten in place and the key keeps its length.
            codePoint -= 0x60;
            key[at + 1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            key[at + 2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        // Together with the loop's own step this passes the whole three-byte character.
        at += 2;
    }
    return key;
}

}  // namespace

// Closes the body and html elements that pageHead leaves open; a page needs both, with its content
// between them.
const char kPageEnd[] = "</body>\n</html>\n";

// `rootPrefix` leads from the page's directory back to the output directory and is empty for a
// page at the top, such as the index. The title is escaped here, so callers pass it plain; passing
// it escaped would show the entities to the reader.
std::string pageHead(std::string_view title, const std::string& rootPrefix) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += escapeHtml(title);
    page += "</title>\n<link rel=\"stylesheet\" href=\"";
    page += escapeUrlPath(rootPrefix + kStyleSheetName);
    page += "\">\n</head>\n<body>\n";
    return page;
}

// The order counts: between rules of equal weight the later one wins, so the print rules come last
// to override the widths and margins set before them.
std::string styleSheet() {
    std::string sheet = kBaseStyle;
    sheet += kIndexStyle;
    sheet += kPictureStyle;
    sheet += kPrintStyle;
    sheet += '\n';
    return sheet;
}

// Both kinds of quote are escaped too, so the result fits inside an attribute as well as between
// tags. Each character is looked at once, so the "&" of an entity just written is not escaped
// again; a second call on the result would do that.
std::string escapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Works on bytes, so each byte of a UTF-8 character gets its own escape: U+3042 becomes
// "%E3%81%82". Slashes stay as separators, while "?", "#" and "%" are escaped and so remain part
// of a file name.
std::string escapeUrlPath(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url;
    for (char c : path) {
        // A plain char may be negative for bytes from 0x80 up, and the shift below would then give
        // an index outside kDigits.
        uint8_t byte = static_cast<uint8_t>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || std::strchr("-._~/", c) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte looks plain above
        // and has to be excluded here.
        if (plain && byte != 0) {
            url += c;
        } else {
            url += '%';
            url += kDigits[byte >> 4];
            url += kDigits[byte & 0x0F];
        }
    }
    return url;
}

ArticleHeading findHeading(std::string_view text) {
    return {elementText(text, "TITLE"), elementText(text, "YOMI1")};
}

// One pass over the text: everything before `plainStart` is already in `html`, and the bytes from
// there to `at` are plain text still to be escaped. Every branch that writes markup flushes that
// run first and then moves `plainStart` past what it consumed.
std::string renderArticle(std::string_view text) {
    std::string html;
    html.reserve(text.size() * 5 / 4 + 64);
    bool inTitle = false;
    bool inBold = false;
    size_t plainStart = 0;
    auto flushPlain = [&](size_t end) { html += escapeHtml(text.substr(plainStart, end - plainStart)); };
    size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '\n') {
            flushPlain(at);
            html += "<br>\n";
            plainStart = ++at;
            continue;
        }
        // A "<" that starts no tag gives length 0 like any other character; it stays in the plain
        // run and comes out escaped.
        Tag tag = c == '<' ? readTag(text, at) : Tag{};
        if (tag.length == 0) {
            ++at;
            continue;
        }
        flushPlain(at);
        // The tag is acted on only when it changes the state: an opening one outside a title, a
        // closing one inside. A repeated opening or a stray closing tag falls through to the last
        // branch and is shown as it stands.
        if (named(tag, "TITLE") && tag.closing == inTitle) {
            // Bold still open when the title ends is closed before the heading, and the state is
            // reset so that a later closing BOLD tag does not close it twice.
            if (inTitle && inBold) html += "</b>";
            if (inTitle) inBold = false;
            html += inTitle ? "</h1>\n" : "<h1>";
            inTitle = !inTitle;
        } else if (named(tag, "BOLD") && tag.closing == inBold) {
            html += inBold ? "</b>" : "<b>";
            inBold = !inBold;
        } else if (named(tag, "CR") && !tag.closing) {
            html += "<br>\n";
            // The tag usually stands right before the line's own break.
            if (at + tag.length < text.size() && text[at + tag.length] == '\n') ++at;
        } else {
            // Tags with no rendering of their own are kept as escaped text, so nothing of the
            // source is lost; the class lets the style sheet treat them apart.
            html += "<span class=\"tag\">";
            html += escapeHtml(text.substr(at, tag.length));
            html += "</span>";
        }
        at += tag.length;
        plainStart = at;
    }
    flushPlain(text.size());
    // The text may end inside a title or bold run; closing them here keeps them from spreading
    // over the rest of the page that articlePage adds.
    if (inBold) html += "</b>";
    if (inTitle) html += "</h1>\n";
    return html;
}

namespace {

// Before, up and after: at the top of the page and again at its foot.
std::string articleNavigation(const ArticleNeighbours& neighbours) {
    // The neighbours' pages are linked as given, relative to this page, while index.html and
    // `listedOn` are counted from the output directory and so need `rootPrefix`. An empty previous
    // or next page, as at either end of a sequence, leaves its link out.
    std::string nav = "<nav class=\"article-nav\">";
    if (!neighbours.previousPage.empty()) {
        nav += "<a rel=\"prev\" href=\"" + escapeUrlPath(neighbours.previousPage) + "\">&larr; " +
               escapeHtml(neighbours.previousTitle) + "</a>";
    }
    nav += "<a href=\"" + escapeUrlPath(neighbours.rootPrefix + "index.html") + "\">index</a>";
    // When the article is listed on index.html itself, the link just written already leads there.
    if (!neighbours.listedOn.empty() && neighbours.listedOn != "index.html") {
        nav += "<a rel=\"up\" href=\"" + escapeUrlPath(neighbours.rootPrefix + neighbours.listedOn) +
               "\">row</a>";
    }
    if (!neighbours.nextPage.empty()) {
        nav += "<a rel=\"next\" href=\"" + escapeUrlPath(neighbours.nextPage) + "\">" +
               escapeHtml(neighbours.nextTitle) + " &rarr;</a>";
    }
    nav += "</nav>\n";
    return nav;
}

}  // namespace

// `name` stands in for the title when the heading has none. The heading is taken as given, not
// read from `text` again, and the navigation is built once and used twice.
std::string articlePage(std::string_view text, const ArticleHeading& heading, const std::string& name,
                        const ArticleNeighbours& neighbours) {
    std::string page = pageHead(heading.title.empty() ? name : heading.title, neighbours.rootPrefix);
    std::string navigation = articleNavigation(neighbours);
    page.reserve(page.size() + text.size() * 5 / 4 + 2 * navigation.size() + 256);
    page += navigation;
    // The markup switch needs no script: the checkbox's state shows or hides
    // the tags through the style sheet, so it comes before the article.
    page +=
        "<input type=\"checkbox\" id=\"markup\" class=\"no-print\"><label for=\"markup\" "
        "class=\"markup-switch no-print\">show markup</label>\n<article>\n";
    page += renderArticle(text);
    page += "\n</article>\n";
    page += navigation;
    page += kPageEnd;
    return page;
}

// Each key is computed once, before sorting, instead of at every comparison. It is paired with the
// article's position, so the sort moves small pairs and not whole articles.
void sortByReading(std::vector<IndexedArticle>& articles) {
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(articles.size());
    for (size_t index = 0; index < articles.size(); ++index)
        keys.emplace_back(sortKey(articles[index]), index);
    // Keys are compared as bytes, which for UTF-8 is the order of the code points. Articles with
    // equal keys, such as homophones, keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<IndexedArticle> sorted;
    sorted.reserve(articles.size());
    // Each position occurs once among the keys, so no article is moved from twice.
    for (auto& key : keys) sorted.push_back(std::move(articles[key.second]));
    articles = std::move(sorted);
}

// Lists the articles in the order given, so sortByReading has to run before this if they are to
// stand by reading. The article heading appears even with a count of 0, while the other two
// sections are left out when empty.
std::string indexPage(const std::vector<IndexedArticle>& articles,
                      const std::vector<IndexedPictures>& pictures,
                      const std::vector<IndexedStorage>& storages) {
    std::string page = pageHead("Encyclopaedia", "");
    page +=
        "<h1>Encyclopaedia</h1>\n<p>What was rescued and what was not: <a "
        "href=\"report.txt\">report.txt</a></p>\n";
    page += "<h2>Articles (" + std::to_string(articles.size()) + ")</h2>\n<ul class=\"articles\">\n";
    for (const IndexedArticle& article : articles) {
        page += "<li><a href=\"" + escapeUrlPath(article.page) + "\">";
        // An article with no title is listed under its label, so that its link always has a text
        // to click when the label is not empty.
        page += escapeHtml(article.title.empty() ? article.label : article.title);
        page += "</a>";
        if (!article.reading.empty())
            page += "<span class=\"reading\">" + escapeHtml(article.reading) + "</span>";
        page += "</li>\n";
    }
    page += "</ul>\n";
    if (!pictures.empty()) {
        page += "<h2>Pictures</h2>\n<ul class=\"pictures\">\n";
        for (const IndexedPictures& archive : pictures) {
            // The top directory of the disc has an empty name, which would leave the link without
            // text; it is shown as ".".
            page += "<li><a href=\"" + escapeUrlPath(archive.page) + "\">" +
                    escapeHtml(archive.directory.empty() ? "." : archive.directory) + "</a> (" +
                    std::to_string(archive.count) + ")</li>\n";
        }
        page += "</ul>\n";
    }
    if (!storages.empty()) {
        page += "<h2>Compound files</h2>\n<ul class=\"storages\">\n";
        for (const IndexedStorage& storage : storages) {
            // The link leads to a directory, hence the slash added after the escaped path.
            page += "<li><a href=\"" + escapeUrlPath(storage.directory) + "/\">" + escapeHtml(storage.file) +
                    "</a></li>\n";
        }
        page += "</ul>\n";
    }
    page += kPageEnd;
    return page;
}

}  // namespace morn::all
