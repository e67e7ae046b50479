// Cross-references; see markup_references.h.
#include "markup_references.h"

#include <string>
#include <utility>

namespace morn::all::markup {

using namespace std::string_view_literals;

void References::open(const Tag& tag, RenderedHtml& html, bool atBodyStart) {
    if (!html.room()) return html.rawTag(tag);
    std::string_view id = attribute(tag, "REFID");
    if (id.empty() || (atBodyStart && !ownIdSeen_)) {
        // No target, or the article's own id: nothing to show of it.
        if (!id.empty()) ownIdSeen_ = true;
        html.push(tag, TagKind::Reference, "", "");
        return;
    }
    ReferenceTarget target = resolver_.resolve(id);
    // The opening HTML goes straight to the page; there is room for the
    // element, as asked above.
    std::string& out = html.out().html;
    std::string_view closeHtml = "</span>";
    bool link = false;
    std::string fill;
    if (!target.url.empty()) {
        ++resolved_;
        fill = std::move(target.title);
        if (html.linkOpen()) {
            out += "<span class=\"ref\">"sv;
        } else {
            out += "<a class=\"ref\" href=\""sv;
            appendEscapedHtml(out, target.url);
            out += "\">"sv;
            closeHtml = "</a>";
            link = true;
        }
    } else {
        ++unresolved_;
        fill = std::string(id);
        out += "<span class=\"ref unresolved\" title=\"no rescued article has id "sv;
        appendEscapedHtml(out, id);
        out += "\">"sv;
    }
    OpenElement* element = html.push(tag, TagKind::Reference, {}, closeHtml);
    element->link = link;
    element->fill = std::move(fill);
}

}  // namespace morn::all::markup
