// The HTML of an article as it is rendered; see rendered_html.h.
#include "rendered_html.h"

#include <cstring>

#include "page_frame.h"

namespace morn::all::markup {

using namespace std::string_view_literals;

// The source tag's "&lt;" must stay the last thing in `open` and its "&gt;" the first in `close`:
// appendRawTag cuts exactly those four bytes off each when it escapes the whole tag itself. The
// index marks go outside the span, so that they nest around it.
RawTagFrame::RawTagFrame(SourceMarkup source) {
    const bool notIndexed = source == SourceMarkup::kNotIndexed;
    if (notIndexed) open = kNotIndexedStart;
    open += "<span class=\"tag\">&lt;";
    close = "&gt;</span>";
    if (notIndexed) close += kNotIndexedEnd;
}

void appendRawTag(std::string& out, std::string_view raw, const RawTagFrame& frame) {
    const std::string_view open = frame.open;
    const std::string_view close = frame.close;
    // A tag holds no "<" or ">" but at its ends, and it stands in element
    // content, where quotes need no reference: nearly every one is copied
    // whole, in one piece.
    if (raw.size() >= 2 && raw.front() == '<' && raw.back() == '>') {
        const std::string_view inner = raw.substr(1, raw.size() - 2);
        // A run as long as `inner` means that nothing in it needs escaping; a single "&" sends the
        // tag to the slower way below.
        if (runWithout<'&', '<', '>'>(inner.data(), inner.size()) == inner.size()) {
            const size_t at = out.size();
            out.resize(at + open.size() + inner.size() + close.size());
            char* next = out.data() + at;
            std::memcpy(next, open.data(), open.size());
            std::memcpy(next + open.size(), inner.data(), inner.size());
            std::memcpy(next + open.size() + inner.size(), close.data(), close.size());
            return;
        }
    }
    constexpr size_t kReference = 4;  // "&lt;", "&gt;"
    // `raw` is escaped here with its own angle brackets, if it has them, so the frame gives up its
    // "&lt;" and "&gt;"; otherwise "<b&c>" would show each bracket twice.
    out += open.substr(0, open.size() - kReference);
    appendEscapedHtml(out, raw);
    out += close.substr(kReference);
}

RenderedHtml::RenderedHtml(SourceMarkup source, size_t textSize, const InterfaceLabels& labels)
    : frame_(source), marksIndex_(source == SourceMarkup::kNotIndexed), labels_(labels) {
    body_.html.reserve(textSize * 2 + 256);
    // push and pushApart need room() first, so the stack never outgrows this and a pointer from
    // push holds while its element is open.
    stack_.reserve(kMaxDepth);
}

void RenderedHtml::unknownTag(const Tag& tag) {
    out_->html += "<span class=\"tag unknown\">"sv;
    beginNotIndexed();
    appendEscapedHtml(out_->html, tag.text);
    endNotIndexed();
    out_->html += "</span>"sv;
    // The text went in without show(), so the sink must be told, or a line break after it could be
    // dropped as following a block.
    shown();
}

void RenderedHtml::pushApart(TagKind kind, Sink& sink, Layout layout, std::string* closingTagTo) {
    stack_.push_back(OpenElement{.kind = kind,
                                 .closeHtml = {},
                                 .outer = out_,
                                 .closingTagTo = closingTagTo,
                                 .shownAtOpen = shownCount_,
                                 .layout = layout});
    // Only after the push, which saved the old sink as `outer` for closeTop to restore.
    out_ = &sink;
}

}  // namespace morn::all::markup
