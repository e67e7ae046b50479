// What every page shares; see page_frame.h.
#include "page_frame.h"

#include <cstring>
#include <utility>

#include "html_escape.h"

namespace morn::all {

// Builds the shell of a page as one growing string. pageHead opens the document and leaves the
// body open, so whatever follows it must end with kPageEnd, as articlePage does after placing the
// navigation, the markup switch, the article and the navigation again. Titles and labels pass
// through escapeHtml and paths through escapeUrlPath, but articleHtml is appended as it stands and
// must already be finished HTML. The search box is kept out of a full-text index on every page,
// the navigation and the switch only with kNotIndexed.
const char kPageEnd[] = "</body>\n</html>\n";

std::string pageHead(std::string_view title, const std::string& rootPrefix, const InterfaceLabels& labels) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += escapeHtml(title);
    page += "</title>\n<link rel=\"stylesheet\" href=\"";
    // The prefix can be escaped together with the name, since "." and "/" are left as they are:
    // "../../" comes out unchanged.
    page += escapeUrlPath(rootPrefix + kStyleSheetName);
    page += "\">\n";
    page += searchScriptElement(rootPrefix);
    page += "</head>\n<body>\n";
    // Out of a full-text index: the box's labels are not the text of any page.
    page += std::string(kNotIndexedStart) +
            "<form class=\"search no-print\" role=\"search\" hidden data-root=\"" +
            escapeHtml(escapeUrlPath(rootPrefix)) + "\" data-no-match=\"" + escapeHtml(labels.noMatch) +
            "\" data-more=\"" + escapeHtml(labels.more) + "\" data-unavailable=\"" +
            escapeHtml(labels.unavailable) +
            "\"><input type=\"search\" name=\"q\" autocomplete=\"off\" aria-label=\"" +
            escapeHtml(labels.search) + "\"><span class=\"search-modes\">";
    // The first of each pair is the value the form carries, the same in every language; only the
    // second, the label, is translated.
    const std::pair<const char*, const char*> modes[] = {
        {"prefix", labels.prefix}, {"exact", labels.exact}, {"suffix", labels.suffix}};
    for (const auto& [mode, label] : modes) {
        // This compares pointers, not text: mode is the very pointer in modes[0] on the first pass
        // alone, so exactly one button, the prefix mode, starts checked.
        page += std::string("<label><input type=\"radio\" name=\"mode\" value=\"") + mode + "\"" +
                (mode == modes[0].first ? " checked" : "") + ">" + escapeHtml(label) + "</label>";
    }
    page += "</span><button type=\"submit\">" + escapeHtml(labels.search) +
            "</button><div class=\"search-results\" aria-live=\"polite\"></div></form>" +
            std::string(kNotIndexedEnd) + "\n";
    return page;
}

std::string searchScriptElement(const std::string& rootPrefix) {
    // With defer the script runs after the whole page is parsed, so the search form, which stands
    // later in the body, already exists.
    return "<script src=\"" + escapeUrlPath(rootPrefix + kSearchScriptPath) + "\" defer></script>\n";
}

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    // An eighth more is only a guess at what escaping adds: 800 bytes reserve 900, and a text with
    // more to escape simply grows.
    escaped.reserve(text.size() + text.size() / 8);
    appendEscapedHtml(escaped, text);
    return escaped;
}

std::string escapeUrlPath(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url;
    for (char c : path) {
        // Taken as unsigned, since a char may be negative: the shift below must give 0 to 15 to
        // index kDigits. The byte 0xE3 becomes "%E3".
        uint8_t byte = static_cast<uint8_t>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || std::strchr("-._~/", c) != nullptr;
        // strchr also finds the zero that ends its list, so a zero byte would pass as plain; the
        // second test sends it on to be written as "%00".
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
std::string articleNavigation(const ArticleNeighbours& neighbours, const InterfaceLabels& labels) {
    std::string nav = "<nav class=\"article-nav\">";
    // The neighbours lie in the same directory, so their links take no rootPrefix, unlike the
    // index links below.
    if (!neighbours.previousPage.empty()) {
        nav += "<a rel=\"prev\" href=\"" + escapeUrlPath(neighbours.previousPage) + "\">&larr; " +
               escapeHtml(neighbours.previousTitle) + "</a>";
    }
    nav += "<a href=\"" + escapeUrlPath(neighbours.rootPrefix + kTopIndexPage) + "\">" +
           escapeHtml(labels.index) + "</a>";
    // An article listed on the top page itself needs no second link, as the index link above
    // already leads there.
    if (!neighbours.listedOn.empty() && neighbours.listedOn != kTopIndexPage) {
        // Up to the article's own entry, not to the top of a long list.
        std::string up = escapeUrlPath(neighbours.rootPrefix + neighbours.listedOn);
        // The "#" is added between two escaped parts, because escapeUrlPath would turn it into
        // "%23" and the link would no longer point at an anchor.
        if (!neighbours.listedOnAnchor.empty()) {
            up += '#';
            up += escapeUrlPath(neighbours.listedOnAnchor);
        }
        nav += "<a rel=\"up\" href=\"" + up + "\">" + escapeHtml(neighbours.listedOnLabel) + "</a>";
    }
    if (!neighbours.nextPage.empty()) {
        nav += "<a rel=\"next\" href=\"" + escapeUrlPath(neighbours.nextPage) + "\">" +
               escapeHtml(neighbours.nextTitle) + " &rarr;</a>";
    }
    nav += "</nav>\n";
    return nav;
}

}  // namespace

std::string articlePage(std::string_view articleHtml, std::string_view title,
                        const ArticleNeighbours& neighbours, const InterfaceLabels& labels,
                        SourceMarkup source) {
    const bool notIndexed = source == SourceMarkup::kNotIndexed;
    std::string page = pageHead(title, neighbours.rootPrefix, labels);
    std::string navigation = articleNavigation(neighbours, labels);
    // Wrapped once here, so both copies of the navigation carry the marks.
    if (notIndexed) navigation = std::string(kNotIndexedStart) + navigation + std::string(kNotIndexedEnd);
    // Room for both navigations, the article and, in the 256 bytes, the fixed pieces around them;
    // a longer label costs at most another allocation.
    page.reserve(page.size() + articleHtml.size() + 2 * navigation.size() + 256);
    page += navigation;
    // The markup switch needs no script: the checkbox's state shows or hides
    // the tags through the style sheet, so it comes before the article.
    if (notIndexed) page += kNotIndexedStart;
    page +=
        "<input type=\"checkbox\" id=\"markup\" class=\"no-print\"><label for=\"markup\" "
        "class=\"markup-switch no-print\">";
    page += escapeHtml(labels.showMarkup);
    page += "</label>";
    if (notIndexed) page += kNotIndexedEnd;
    page += "\n<article>\n";
    page += articleHtml;
    page += "\n</article>\n";
    page += navigation;
    page += kPageEnd;
    return page;
}

}  // namespace morn::all
