// Cross-references; see markup_references.h.
#include "markup_references.h"

#include <string>
#include <utility>

#include "page_frame.h"

namespace morn::all::markup {

using namespace std::string_view_literals;

namespace {

// The note after a reference that leads to no one article: that none
// carries its id, or the first of those that do, as links unless a link is
// open around the reference.
std::string noteOn(const ReferenceTarget& target, const RenderedHtml& html) {
    std::string note;
    // The marks go around the whole span, and the same condition closes them below, so a start
    // never stands without its end.
    if (html.notIndexed()) note += kNotIndexedStart;
    const InterfaceLabels& labels = html.labels();
    note += "<span class=\"ref-note added\">"sv;
    note += labels.noteOpen;
    if (target.carriers == 0) {
        note += labels.referenceMissing;
    } else {
        note += labels.referenceCandidates;
        // Asked once for the whole list: HTML does not allow a link inside a link, so within one
        // the candidates are written as plain text.
        const bool links = !html.linkOpen();
        for (size_t index = 0; index < target.candidates.size(); ++index) {
            const ReferenceCandidate& candidate = target.candidates[index];
            if (index != 0) note += labels.listSeparator;
            if (links) {
                note += "<a class=\"ref\" href=\""sv;
                appendEscapedHtml(note, candidate.url);
                note += "\">"sv;
            }
            // A candidate without a title is shown by its label, so the link is not left without
            // text.
            appendEscapedHtml(note, candidate.title.empty() ? candidate.label : candidate.title);
            if (links) note += "</a>"sv;
        }
        // Carriers counts all articles with the id, candidates holds those to be listed. With 5
        // carriers and 3 candidates the English note ends in ", and 2 more". The comparison also
        // keeps the unsigned subtraction from wrapping.
        if (target.carriers > target.candidates.size()) {
            note += labels.listSeparator;
            note += labels.moreCandidatesBefore;
            note += std::to_string(target.carriers - target.candidates.size());
            note += labels.moreCandidatesAfter;
        }
    }
    note += labels.noteClose;
    note += "</span>"sv;
    if (html.notIndexed()) note += kNotIndexedEnd;
    return note;
}

}  // namespace

void References::open(const Tag& tag, RenderedHtml& html, bool atBodyStart) {
    // Without room the tag is written raw and nothing is recorded: it is neither resolved nor
    // counted, and ownIdSeen_ stays as it was.
    if (!html.room()) return html.rawTag(tag);
    std::string_view id = attribute(tag, "REFID");
    // Only the first id at the start of the body is the article's own. A second reference there,
    // with still nothing shown, finds ownIdSeen_ set and is resolved like any other. An empty id
    // does not use up that place.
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
    // Changed to "</a>" only where an "<a>" is written below, so the opening and closing HTML
    // match in each branch.
    std::string_view closeHtml = "</span>";
    bool link = false;
    std::string fill;
    std::string after;
    // A non-empty url alone decides that the reference leads to one article; the number of
    // carriers is looked at only when there is none.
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
        fill = std::string(id);
        out += target.carriers == 0 ? "<span class=\"ref unresolved\" title=\""sv
                                    : "<span class=\"ref unresolved ambiguous\" title=\""sv;
        appendEscapedHtml(out, target.carriers == 0 ? html.labels().referenceMissingTitle
                                                    : html.labels().referenceCandidatesTitle);
        appendEscapedHtml(out, id);
        out += "\">"sv;
        // This must come before the loop below moves the labels out of the candidates, because
        // noteOn shows a label wherever a title is empty.
        after = noteOn(target, html);
        UnresolvedReference& unresolved = unresolved_.emplace_back();
        unresolved.id = id;
        unresolved.carriers = target.carriers;
        for (ReferenceCandidate& candidate : target.candidates)
            unresolved.candidates.push_back(std::move(candidate.label));
    }
    OpenElement* element = html.push(tag, TagKind::Reference, {}, closeHtml);
    element->link = link;
    // The target's title, or the id where nothing was resolved; the note in after is empty for a
    // resolved reference.
    element->fill = std::move(fill);
    element->after = std::move(after);
}

}  // namespace morn::all::markup
