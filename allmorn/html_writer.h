// The HTML pages of a rescue: the index, one page per article and one per
// picture archive. They are plain UTF-8 HTML that a browser opens from the
// disk, with no script and nothing fetched from elsewhere.
//
// Everything taken from the data is escaped, so an article can never add
// markup or script to a page. Of the articles' SGML-style tags only those
// whose meaning is plain are rendered: TITLE as the page's heading, BOLD as
// bold and CR as a line break. Every other tag stays on the page as text,
// shown apart from the words around it, since archives differ in their tag
// vocabulary and a dropped tag would be lost information.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morn::all {

// The head of every page, up to and with "<body>": UTF-8, the width of a
// phone's screen, and the one style sheet at the top of the output
// directory, reached through `rootPrefix` ("../../").
std::string pageHead(std::string_view title, const std::string& rootPrefix);
extern const char kPageEnd[];

// "style.css": how every page looks on a screen, on a phone and on paper.
// Pages link it rather than carry it, so that a hundred thousand articles
// do not each repeat it.
constexpr const char* kStyleSheetName = "style.css";
std::string styleSheet();

// "&", "<", ">", '"' and "'" as character references.
std::string escapeHtml(std::string_view text);

// A relative path as a URL: every byte but letters, digits, "-", ".", "_",
// "~" and "/" percent-encoded, so that any file name on the disc is a link.
std::string escapeUrlPath(std::string_view path);

// The text of an article's first TITLE element (attributes allowed) and of
// its first YOMI1 element (its reading); empty when there is none.
struct ArticleHeading {
    std::string title;
    std::string reading;
};
ArticleHeading findHeading(std::string_view text);

// The body of an article page: the text with TITLE, BOLD and CR rendered,
// every other tag shown as text, and line breaks kept.
std::string renderArticle(std::string_view text);

// What an article's page links besides the articles it refers to.
struct ArticleNeighbours {
    std::string rootPrefix;    // from the page's directory to the output directory ("../../")
    std::string listedOn;      // the index page that lists it, from the output directory
    std::string previousPage;  // in reading order, in the same directory; empty for none
    std::string previousTitle;
    std::string nextPage;
    std::string nextTitle;
};

// The whole page of one article, `name` naming it where it has no title.
std::string articlePage(std::string_view text, const ArticleHeading& heading, const std::string& name,
                        const ArticleNeighbours& neighbours);

struct IndexedArticle {
    std::string title;    // as found; may be empty
    std::string reading;  // as found; may be empty
    std::string page;     // path of its page from the output directory
    std::string label;    // what names it when it has no title: "articles/dir/12"
};

struct IndexedPictures {
    std::string directory;  // the archive's directory on the disc
    std::string page;       // path of its page from the output directory
    size_t count;
};

struct IndexedStorage {
    std::string file;       // the compound file on the disc
    std::string directory;  // its tree from the output directory
};

// Articles sorted by reading (the title where there is none; katakana
// sorts with hiragana), ties kept in disc order.
void sortByReading(std::vector<IndexedArticle>& articles);

std::string indexPage(const std::vector<IndexedArticle>& articles,
                      const std::vector<IndexedPictures>& pictures,
                      const std::vector<IndexedStorage>& storages);

}  // namespace morn::all
