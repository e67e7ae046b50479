// Cross-references, <A REFID="...">: a link to the article the id names,
// resolved over the whole disc by a ReferenceResolver (article_markup.h).
// One whose id names no rescued article is shown as such, with the id in
// its title. A reference with no text of its own shows its target's title,
// or its id. No link is written inside another: a reference inside a link
// is a span.
//
// A reference that opens the body, before any text, is the article's own
// id (readArticleFacts takes it as an anchor): nothing is shown of it, and
// it is not counted.
#pragma once

#include <cstddef>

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
    size_t unresolved() const { return unresolved_; }

private:
    const ReferenceResolver& resolver_;
    size_t resolved_ = 0;
    size_t unresolved_ = 0;
    bool ownIdSeen_ = false;
};

}  // namespace morn::all::markup
