// The HTML of an article as it is rendered, and what keeps it nesting
// whatever the markup of the data.
//
// HTML goes to a sink: the body, or a part written apart and put in place
// once the text has been read (the contents, one of the heading's parts).
// Elements opened on the page stand on a stack, innermost last, each with
// the HTML that closes it and the sink it was opened in; an element closes
// with every element opened inside it, in order, and whatever is open at
// the end of the text is closed then. Elements are nested no deeper than
// kMaxDepth: past it, a tag is written as its raw markup alone, so that
// damaged markup cannot build a page no browser will lay out.
//
// Every recognised tag is written too, as its own text in a "tag" span
// that the style sheet hides unless the page's "show markup" checkbox is
// ticked (a RawTagFrame); text taken from the data is always escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "article_markup.h"
#include "html_escape.h"
#include "interface_labels.h"
#include "markup_reader.h"

namespace morn::all::markup {

// Elements open at once.
constexpr size_t kMaxDepth = 48;

// Where rendered HTML goes: the body, the contents, or one of the
// heading's parts.
struct Sink {
    std::string html;
    bool breaks = true;      // whether line breaks are written as <br>
    bool afterBlock = true;  // nothing shown since the last block began: a break here adds nothing
    bool hasText = false;
    // Inside text kept out of a full-text index's snippets (a ruby's
    // reading, a missing character's code, an unknown tag): the marks
    // stand at its ends alone, as the index's HTML parser skips to the
    // first end mark, and nothing within is marked again.
    int notIndexedDepth = 0;
};

struct OpenElement {
    TagKind kind;
    std::string_view closeHtml;
    Sink* outer;  // where HTML went before it opened
    // One of the heading's parts: where its closing tag goes, kept apart
    // from its content so that the title can be trimmed between them.
    std::string* closingTagTo = nullptr;
    size_t shownAtOpen = 0;
    std::string fill = {};  // shown when it closes having shown nothing (a reference's target)
    // Written after it closes: what the page adds for the reader about it
    // (an unresolved reference's note), not part of the source.
    std::string after = {};
    Layout layout = {};
    bool link = false;            // an <a>: no other link may open inside it
    bool keptOutOfIndex = false;  // its whole content, tags and text
};

// How a raw tag is framed: a "tag" span, and, for a page a full-text index
// takes in, the marks that keep it out of the index (page_frame.h). Made
// once per page with the tag's "&lt;" and "&gt;" in it, so that the tag is
// copied in three pieces.
struct RawTagFrame {
    explicit RawTagFrame(SourceMarkup source);
    std::string open;   // up to and with the tag's "&lt;"
    std::string close;  // from its "&gt;" on
};

// Appends the raw markup `raw` (a tag, or a marked break) in `frame`.
void appendRawTag(std::string& out, std::string_view raw, const RawTagFrame& frame);

class RenderedHtml {
public:
    RenderedHtml(SourceMarkup source, size_t textSize, const InterfaceLabels& labels);

    Sink& out() { return *out_; }
    Sink& body() { return body_; }
    const RawTagFrame& frame() const { return frame_; }
    // Whether the page goes into a full-text index (page_frame.h): what the
    // page adds to the source is kept out of its quotes too.
    bool notIndexed() const { return marksIndex_; }
    // The words the page adds of its own (a reference's note, a missing
    // character's title), in the pages' language.
    const InterfaceLabels& labels() const { return labels_; }
    // How many times text has been shown, anywhere: what was shown between
    // two moments is told by the count.
    size_t shownCount() const { return shownCount_; }

    // Text of the article, escaped.
    void show(std::string_view text) {
        if (text.empty()) return;
        appendEscapedHtml(out_->html, text);
        shown();
    }

    // Marks that something was just shown in the current sink.
    void shown() {
        out_->afterBlock = false;
        out_->hasText = true;
        ++shownCount_;
        pendingBreak_ = false;
    }

    void rawTag(const Tag& tag) { rawMarkup(tag.text); }
    void rawMarkup(std::string_view raw) {
        appendRawTag(out_->html, raw, out_->notIndexedDepth > 0 ? plainFrame_ : frame_);
    }
    // Around what is shown on the page but kept from a full-text index,
    // whose snippets would quote it among the words: marks on a page that
    // goes into one, nothing on another.
    void beginNotIndexed() {
        if (marksIndex_ && out_->notIndexedDepth++ == 0) out_->html += kNotIndexedStart;
    }
    void endNotIndexed() {
        if (marksIndex_ && out_->notIndexedDepth > 0 && --out_->notIndexedDepth == 0)
            out_->html += kNotIndexedEnd;
    }

    // A tag outside the vocabulary: shown as its text, set apart from the
    // words, since a dropped tag would be lost information.
    void unknownTag(const Tag& tag);

    // A break within the line (CR, "\n"), and the end of a line of the text.
    void lineBreak();
    void newline();

    bool room() const { return stack_.size() < kMaxDepth; }
    bool isOpen(TagKind kind) const;
    bool innermostIs(TagKind kind) const { return !stack_.empty() && stack_.back().kind == kind; }
    bool linkOpen() const;
    bool headingPartOpen() const;
    // Nothing is open and HTML goes to the body: a heading may stand here.
    bool atTopOfBody() const { return out_ == &body_ && stack_.empty(); }

    // Writes `openHtml` and the raw tag, and opens the element; at the
    // depth bound writes the raw tag alone and returns null. An element
    // `keptOutOfIndex` is, with all it holds, between its tags.
    OpenElement* push(const Tag& tag, TagKind kind, std::string_view openHtml, std::string_view closeHtml,
                      Layout layout = {}, bool keptOutOfIndex = false) {
        if (!room()) {
            rawTag(tag);
            return nullptr;
        }
        out_->html += openHtml;
        if (keptOutOfIndex) beginNotIndexed();
        rawTag(tag);
        stack_.push_back(OpenElement{.kind = kind,
                                     .closeHtml = closeHtml,
                                     .outer = out_,
                                     .shownAtOpen = shownCount_,
                                     .layout = layout,
                                     .keptOutOfIndex = keptOutOfIndex});
        return &stack_.back();
    }

    // Opens the element the vocabulary gives a known tag.
    OpenElement* pushKnown(const Tag& tag) {
        return push(tag, tag.kind, tag.known->openHtml, tag.known->closeHtml, tag.known->layout);
    }

    // Opens an element whose HTML goes to `sink` until it closes, to be
    // put in place later; its closing tag goes to `closingTagTo` when not
    // null. There must be room.
    void pushApart(TagKind kind, Sink& sink, Layout layout, std::string* closingTagTo = nullptr);

    // Closes the innermost open element of `kind`, and every element
    // opened inside it; a closing tag with no such element is shown as
    // markup alone.
    void close(const Tag& tag, TagKind kind);
    // Closes the innermost open element of `kind`, if any, with what was
    // opened inside it, for want of its closing tag.
    void closeInnermost(TagKind kind);
    void closeAll() { closeDownTo(0); }

private:
    void closeDownTo(size_t depth) {
        while (stack_.size() > depth) closeTop(nullptr);
    }
    void closeTop(const Tag* tag);

    const RawTagFrame frame_;
    const RawTagFrame plainFrame_{SourceMarkup::kPlain};  // inside text kept out of the index
    const bool marksIndex_;
    const InterfaceLabels& labels_;
    Sink body_;
    Sink* out_ = &body_;
    std::vector<OpenElement> stack_;
    size_t shownCount_ = 0;
    bool pendingBreak_ = false;  // a break was just written: the line's own adds none
};

// The stack's work, inline: the renderer does some of it for nearly every
// tag.

inline void RenderedHtml::lineBreak() {
    if (out_->breaks && !out_->afterBlock) out_->html += std::string_view("<br>");
    pendingBreak_ = true;
}

inline void RenderedHtml::newline() {
    // Headings, captions and the heading's parts end with their line,
    // closed or not.
    for (size_t index = 0; index < stack_.size(); ++index) {
        if (stack_[index].layout.endsWithLine) {
            closeDownTo(index);
            break;
        }
    }
    if (!pendingBreak_ && out_->breaks && !out_->afterBlock) out_->html += std::string_view("<br>");
    out_->html += '\n';
    pendingBreak_ = false;
}

inline bool RenderedHtml::isOpen(TagKind kind) const {
    for (const OpenElement& open : stack_)
        if (open.kind == kind) return true;
    return false;
}

inline bool RenderedHtml::linkOpen() const {
    for (const OpenElement& open : stack_)
        if (open.link) return true;
    return false;
}

inline bool RenderedHtml::headingPartOpen() const {
    for (const OpenElement& open : stack_)
        if (open.closingTagTo != nullptr) return true;
    return false;
}

inline void RenderedHtml::close(const Tag& tag, TagKind kind) {
    for (size_t index = stack_.size(); index-- > 0;) {
        if (stack_[index].kind != kind) continue;
        closeDownTo(index + 1);
        closeTop(&tag);
        return;
    }
    rawTag(tag);
}

inline void RenderedHtml::closeInnermost(TagKind kind) {
    for (size_t index = stack_.size(); index-- > 0;) {
        if (stack_[index].kind == kind) return closeDownTo(index);
    }
}

// Closes the innermost element, with its closing tag when it has one.
inline void RenderedHtml::closeTop(const Tag* tag) {
    OpenElement& open = stack_.back();
    if (!open.fill.empty() && shownCount_ == open.shownAtOpen) show(open.fill);
    if (tag != nullptr) {
        if (open.closingTagTo != nullptr)
            appendRawTag(*open.closingTagTo, tag->text, frame_);
        else
            rawTag(*tag);
    }
    if (open.keptOutOfIndex) endNotIndexed();
    out_->html += open.closeHtml;
    if (!open.after.empty()) {
        out_->html += open.after;
        out_->afterBlock = false;
        out_->hasText = true;
    }
    out_ = open.outer;
    if (open.layout.block) out_->afterBlock = true;
    stack_.pop_back();
}

}  // namespace morn::all::markup
