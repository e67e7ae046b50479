// An article's SGML-style markup rendered for a reader: the title as the
// page's heading with its reading and European title beneath, the table of
// contents as links to the sections, sections as headings, bold, line
// breaks, ruby, cross-references to other articles, characters the font of
// the time lacked, and the typeface, caption, number, author and index
// words of the text. The whole known vocabulary of the archives is read;
// a tag outside it stays on the page as text, shown apart from the words,
// since a dropped tag would be lost information.
//
// Every recognised tag is written too, as its own text in a "tag" span that
// the style sheet hides unless the page's "show markup" checkbox is ticked,
// so that the switch shows the whole source in place. Text the reader's view
// leaves out (a title's reading repeated in parentheses) is kept the same
// way, in a "source" span.
//
// The markup of the data is often damaged: elements left open, closing
// tags with no element, elements crossing each other. Whatever comes, the
// HTML written nests: every element opened is closed, in order, elements
// are nested no deeper than a fixed bound, and nothing taken from the data
// is written without escaping, attributes included. One pass over the text,
// with no recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gaiji_table.h"
#include "page_frame.h"

namespace morn::all {

// What the index and the cross-references need of an article.
struct ArticleFacts {
    std::string title;    // the first TITLE's text, tags left out, as found; empty when none
    std::string reading;  // the first YOMI1's text, tags left out; empty when none
    // Ids the article carries as its own: the REFID of the reference that
    // opens its BODY, and the ID of its TITLE.
    std::vector<std::string> anchors;
};
ArticleFacts readArticleFacts(std::string_view text);

// One article a cross-reference may lead to: a URL ready for an href
// (relative to the article's page), its title, and where its files are
// ("articles/DATA/TEXT/12"), which the report names it by.
struct ReferenceCandidate {
    std::string url;
    std::string title;
    std::string label;
};

// At most this many of the articles that share an id are offered on a
// page and named in the report: an id that thousands carry costs no more.
constexpr size_t kMaxReferenceCandidates = 8;

// Where a cross-reference leads: a URL and the title of the article it
// names. An empty url means that the id names no article that was rescued
// (`carriers` 0), or more than one (`carriers` of them, the first of
// which are the candidates).
struct ReferenceTarget {
    std::string url;
    std::string title;
    size_t carriers = 0;
    std::vector<ReferenceCandidate> candidates = {};
};

class ReferenceResolver {
public:
    virtual ~ReferenceResolver() = default;
    virtual ReferenceTarget resolve(std::string_view id) const = 0;
};

// A cross-reference that leads to no one article: its id, how many
// articles carry it (0: none) and where the first of those are.
struct UnresolvedReference {
    std::string id;
    size_t carriers = 0;
    std::vector<std::string> candidates;  // labels, at most kMaxReferenceCandidates
};

struct RenderedArticle {
    std::string html;  // heading, contents and body, to go inside <article>
    size_t referencesResolved = 0;
    size_t referencesUnresolved = 0;  // missing or ambiguous; the article's own id is neither
    std::vector<UnresolvedReference> unresolved;
};

// `fallbackTitle` names the article in its heading when it has no TITLE
// ("articles/DATA/TEXT/12"); when both are empty there is no heading.
// With a gaiji table, a missing character whose code it maps is shown as
// the table's text, which addGaijiText put after its tag. What the page
// adds in words of its own is in the language of `labels`.
RenderedArticle renderArticleForReader(std::string_view text, const ReferenceResolver& resolver,
                                       std::string_view fallbackTitle,
                                       SourceMarkup source = SourceMarkup::kPlain,
                                       const GaijiTable* gaiji = nullptr,
                                       const InterfaceLabels& labels = interfaceLabels(Language::kJapanese));

// Puts the table's text right after every <Gai CODE="..."> whose code it
// maps, so that the article's text, its page and a full-text index carry
// the character; the tag stays, so nothing of the disc's markup is lost.
void addGaijiText(std::string& text, const GaijiTable& table);

// The article's text as a reader sees it, for a full-text index: the
// words, with the markup left out and lines kept apart, a ruby's base in
// its place and its reading on a line of its own after the text.
std::string articleReaderText(std::string_view text);

// The style rules of the classes the rendering uses, and of the switch
// that shows the markup: the page puts <input type="checkbox" id="markup">
// before its <article>.
extern const char kArticleStyle[];

}  // namespace morn::all
