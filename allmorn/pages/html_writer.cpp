// The HTML pages of a rescue; see html_writer.h.
#include "html_writer.h"

#include <cstring>

#include "article_markup.h"
#include "html_escape.h"
#include "index_pages.h"
#include "picture_pages.h"

namespace morn::all {

namespace {

// First in the sheet, so that later rules of equal weight can override it, as the print rules do
// with the body's width and margins.
constexpr const char* kBaseStyle =
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    "body{font-family:sans-serif;max-width:48em;margin:1em auto;padding:0 1em;line-height:1.6;"
    "overflow-wrap:anywhere}"
    "img,svg{max-width:100%;height:auto}"
    ".tag{color:#777;font-family:monospace;font-size:90%}"
    ".article-nav{margin:.5em 0;display:flex;flex-wrap:wrap;gap:.25em 1em}"
    ".markup-switch{color:#555;font-size:90%}";

// On paper the text alone: no navigation, no switches, links as plain words.
constexpr const char* kPrintStyle =
    "@media print{nav,.no-print{display:none!important}"
    "body{max-width:none;margin:0;padding:0;font-size:11pt}a{color:inherit;text-decoration:none}}";

}  // namespace

// Closes the body and html elements that pageHead leaves open, so a page begun there has to end
// with this.
const char kPageEnd[] = "</body>\n</html>\n";

// The prefix leads from the page's own directory back to the output directory and is empty for a
// page that lies there. The title is taken as plain text and escaped here, so escaping it
// beforehand would show the references to the reader.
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

// The order of the parts matters: between rules of equal weight the later one wins, so the print
// rules have to stay last.
std::string styleSheet() {
    std::string sheet = kBaseStyle;
    sheet += kArticleStyle;
    sheet += kIndexStyle;
    sheet += kPictureStyle;
    sheet += kPrintStyle;
    sheet += '\n';
    return sheet;
}

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    appendEscapedHtml(escaped, text);
    return escaped;
}

// Works on bytes, not characters: "あ" is E3 81 82 in UTF-8 and becomes %E3%81%82. The slash stays
// as it is, so a whole relative path can be passed. The percent sign is escaped too, so a path
// must go through here just once.
std::string escapeUrlPath(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url;
    for (char c : path) {
        uint8_t byte = static_cast<uint8_t>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || std::strchr("-._~/", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte would count as plain
        // without the second test; it is written as %00.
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

namespace {

// Before, up and after: at the top of the page and again at its foot.
std::string articleNavigation(const ArticleNeighbours& neighbours) {
    // The neighbours' pages are linked by bare name, because they lie in the same directory as
    // this page; the index pages are reached through the root prefix.
    std::string nav = "<nav class=\"article-nav\">";
    if (!neighbours.previousPage.empty()) {
        nav += "<a rel=\"prev\" href=\"" + escapeUrlPath(neighbours.previousPage) + "\">&larr; " +
               escapeHtml(neighbours.previousTitle) + "</a>";
    }
    nav += "<a href=\"" + escapeUrlPath(neighbours.rootPrefix + "index.html") + "\">index</a>";
    // An article listed on the top page itself gets no second link to it, since the link before
    // this one already leads there.
    if (!neighbours.listedOn.empty() && neighbours.listedOn != "index.html") {
        nav += "<a rel=\"up\" href=\"" + escapeUrlPath(neighbours.rootPrefix + neighbours.listedOn) + "\">" +
               escapeHtml(neighbours.listedOnLabel) + "</a>";
    }
    if (!neighbours.nextPage.empty()) {
        nav += "<a rel=\"next\" href=\"" + escapeUrlPath(neighbours.nextPage) + "\">" +
               escapeHtml(neighbours.nextTitle) + " &rarr;</a>";
    }
    nav += "</nav>\n";
    return nav;
}

}  // namespace

// The article's HTML is put in as it is and must be escaped and nested already, while the title is
// plain text.
std::string articlePage(std::string_view articleHtml, std::string_view title,
                        const ArticleNeighbours& neighbours, bool notIndexed) {
    std::string page = pageHead(title, neighbours.rootPrefix);
    std::string navigation = articleNavigation(neighbours);
    // Wrapped before it is used, so that the copies at the top and at the foot both carry the
    // markers.
    if (notIndexed) navigation = std::string(kNotIndexedStart) + navigation + std::string(kNotIndexedEnd);
    page.reserve(page.size() + articleHtml.size() + 2 * navigation.size() + 256);
    page += navigation;
    // The markup switch needs no script: the checkbox's state shows or hides
    // the tags through the style sheet, so it comes before the article.
    if (notIndexed) page += kNotIndexedStart;
    page +=
        "<input type=\"checkbox\" id=\"markup\" class=\"no-print\"><label for=\"markup\" "
        "class=\"markup-switch no-print\">show markup</label>";
    if (notIndexed) page += kNotIndexedEnd;
    page += "\n<article>\n";
    page += articleHtml;
    page += "\n</article>\n";
    page += navigation;
    page += kPageEnd;
    return page;
}

}  // namespace morn::all
