// What every HTML page of a rescue shares: its head, which links the one
// style sheet (style_sheet.h), the escaping of text and of links, and the
// frame of an article's page.
// The pages are plain UTF-8 HTML that a browser opens from the disk, with
// nothing fetched from elsewhere. Their one script is the search box's
// (search_index.h), which a page reads and navigates without. Everything
// taken from the data is escaped, so an article can never add markup or
// script to a page.
//
// The article itself is rendered by article_markup.h, the index by
// index_pages.h, the pictures' pages by picture_pages.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interface_labels.h"
#include "page_paths.h"

namespace morn::all {

// What the search box says, in one place: Japanese unless a rescue asks
// for other labels.

// The head of every page, up to and with "<body>" and the search box:
// UTF-8, the width of a phone's screen, the one style sheet and the search
// script at the top of the output directory, reached through `rootPrefix`
// ("../../"). The box stays hidden until the script shows it.
std::string pageHead(std::string_view title, const std::string& rootPrefix, const InterfaceLabels& labels);
// The element of the head that loads the search script: a page's one script.
std::string searchScriptElement(const std::string& rootPrefix);
extern const char kPageEnd[];

// Around what a full-text index must not take for a page's text (its
// navigation, the markup the switch shows): Xapian's HTML parser, which
// libzim runs over a page for the snippets of search results, skips what
// stands between them, and a browser shows nothing of them.
constexpr std::string_view kNotIndexedStart = "<!--htdig_noindex-->";
constexpr std::string_view kNotIndexedEnd = "<!--/htdig_noindex-->";

// "&", "<", ">", '"' and "'" as character references (html_escape.h, where
// the renderer appends them in place).
std::string escapeHtml(std::string_view text);

// A relative path as a URL: every byte but letters, digits, "-", ".", "_",
// "~" and "/" percent-encoded, so that any file name on the disc is a link.
std::string escapeUrlPath(std::string_view path);

// What an article's page links besides the articles it refers to.
struct ArticleNeighbours {
    std::string rootPrefix;     // from the page's directory to the output directory ("../../")
    std::string listedOn;       // the index page that lists it, from the output directory
    std::string listedOnLabel;  // what the link to it says
    std::string previousPage;   // in reading order, in the same directory; empty for none
    std::string previousTitle;
    std::string nextPage;
    std::string nextTitle;
    std::string listedOnAnchor{};  // the id of its entry there, where the "up" link lands; empty for none
};

// Whether what a page keeps for the markup switch (the raw tags, a
// title's repeated reading, and the page's navigation) stands between the
// marks that keep it out of a full-text index: for a page that goes into
// one, whose search results quote the page's text.
enum class SourceMarkup { kPlain, kNotIndexed };

// The whole page of one article around its rendered text, `title` naming
// it in the browser, its own words in the language of `labels`.
std::string articlePage(std::string_view articleHtml, std::string_view title,
                        const ArticleNeighbours& neighbours, const InterfaceLabels& labels,
                        SourceMarkup source = SourceMarkup::kPlain);

}  // namespace morn::all
