// Sections and the table of contents; see sections_and_contents.h.
#include "sections_and_contents.h"

#include <algorithm>

namespace morn::all::markup {

namespace {

using namespace std::string_view_literals;

// The deepest HTML heading.
constexpr int kDeepestHeading = 6;

}  // namespace

void SectionsAndContents::openContents(const Tag& tag, RenderedHtml& html) {
    if (!html.room() || html.isOpen(TagKind::Contents)) return html.rawTag(tag);
    html.pushApart(TagKind::Contents, contents_, {.block = true});
    html.rawTag(tag);
}

void SectionsAndContents::openSection(const Tag& tag, RenderedHtml& html) {
    // Sections follow each other: a new one ends the one left open.
    html.closeInnermost(TagKind::Section);
    if (!html.room()) return html.rawTag(tag);
    std::string id;
    if (!tag.number.empty()) {
        id += 'z';
        id += std::to_string(tag.level);
        id += '-';
        id += tag.number;  // digits only
    }
    std::string& out = html.out().html;
    std::string_view closeHtml = "</span>";
    Layout layout{.endsWithLine = true};
    bool link = false;
    if (html.isOpen(TagKind::Contents) && !html.linkOpen()) {
        // An entry of the contents: a link to the section's heading.
        out += id.empty() ? "<span class=\"toc z" : "<a class=\"toc z";
        out += std::to_string(tag.level);
        if (!id.empty()) {
            out += "\" href=\"#"sv;
            out += id;
            closeHtml = "</a>";
            link = true;
        }
        out += "\">"sv;
        hasEntries_ = true;
    } else if (html.atTopOfBody()) {
        static const char* const kCloses[] = {"</h2>", "</h3>", "</h4>", "</h5>", "</h6>"};
        int heading = std::min(tag.level + 1, kDeepestHeading);
        out += "<h"sv;
        out += static_cast<char>('0' + heading);
        appendId(out, id);
        out += '>';
        closeHtml = kCloses[heading - 2];
        layout.block = true;
    } else {
        out += "<span class=\"section z"sv;
        out += std::to_string(tag.level);
        out += '"';
        appendId(out, id);
        out += '>';
        layout.block = true;
    }
    // Its opening HTML is written: the raw tag and the element follow,
    // there being room, as asked above.
    html.push(tag, TagKind::Section, {}, closeHtml, layout)->link = link;
}

// An id written once: a second section of the same number keeps no id.
void SectionsAndContents::appendId(std::string& html, const std::string& id) {
    if (id.empty() || !usedIds_.insert(id).second) return;
    html += " id=\""sv;
    html += id;
    html += '"';
}

// No link stands inside an entry's link, so the next "</a>" closes it.
void SectionsAndContents::unlinkMissingSections(std::string& html) const {
    static constexpr std::string_view kEntry = "<a class=\"toc z";
    static constexpr std::string_view kHref = "\" href=\"#";
    for (size_t at = html.find(kEntry); at != std::string::npos; at = html.find(kEntry, at + 1)) {
        size_t href = html.find(kHref, at);
        size_t idEnd = href == std::string::npos ? href : html.find('"', href + kHref.size());
        if (idEnd == std::string::npos) return;
        std::string id = html.substr(href + kHref.size(), idEnd - href - kHref.size());
        if (usedIds_.count(id) != 0) continue;
        size_t close = html.find("</a>", idEnd);
        if (close == std::string::npos) return;
        html.replace(close, 4, "</span>");
        std::string level = html.substr(at + kEntry.size(), href - at - kEntry.size());
        html.replace(at, idEnd + 2 - at, "<span class=\"toc z" + level + "\">");
    }
}

void SectionsAndContents::writeContents(std::string& out) {
    if (!hasEntries_) {
        out += contents_.html;
        return;
    }
    unlinkMissingSections(contents_.html);
    out += "<nav class=\"contents\">" + contents_.html + "</nav>";
}

}  // namespace morn::all::markup
