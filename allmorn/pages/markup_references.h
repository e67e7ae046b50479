// Cross-references, <A REFID="...">: a link to the article the id names,
// resolved over the whole disc by a ReferenceResolver (article_markup.h).
// A reference that leads to no one article is plain marked text, not a
// link, followed by a short note in words that a phone shows as well as a
// screen (no tooltip needed): that no rescued article carries the id, or
// that several do, with links to the first of them. The id is in its
// title. A reference with no text of its own shows its target's title, or
// its id. No link is written inside another: a reference inside a link is
// a span, and so are the candidates of one.
//
// A reference that opens the body, before any text, is the article's own
// id (readArticleFacts takes it as an anchor): nothing is shown of it, and
// it is not counted.
#pragma once

#include <cstddef>
#include <vector>

#include "article_markup.h"
#include "rendered_html.h"

namespace morn::all::markup {

class References {
public:
    explicit References(const ReferenceResolver& resolver) : resolver_(resolver) {}

    // The opening tag of a reference; `atBodyStart` when nothing has been
    // shown since the body began.
    void open(const Tag& tag, RenderedHtml& html, bool atBodyStart);

    size_t resolved() const { return resolved_; }
    // Those that lead to no one article, in the order they stand.
    std::vector<UnresolvedReference>& unresolved() { return unresolved_; }

private:
    const ReferenceResolver& resolver_;
    size_t resolved_ = 0;
    std::vector<UnresolvedReference> unresolved_;
    bool ownIdSeen_ = false;
};

}  // namespace morn::all::markup
