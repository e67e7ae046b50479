// The page's heading; see article_heading.h.
#include "article_heading.h"

#include <utility>

#include "page_frame.h"
#include "reading_order.h"

namespace morn::all::markup {

using namespace std::string_view_literals;

// Collects the heading elements of an article apart from the rest and joins them into one header
// block. open() gives the first element of each kind its own buffer; a repeat, an element inside
// another open heading part, or one that finds no room goes through pushKnown instead. write()
// reads those buffers as they stand, so it belongs after the heading's elements have been
// rendered, and it sets them in a fixed order whatever their order in the source.
void ArticleHeading::open(const Tag& tag, RenderedHtml& html) {
    HeadingPart& part = partOf(tag.kind);
    if (part.seen || html.headingPartOpen() || !html.room()) {
        html.pushKnown(tag);
        return;
    }
    part.seen = true;
    appendRawTag(part.open, tag.text, html.frame());
    html.pushApart(tag.kind, part.inner, {.endsWithLine = true, .block = true}, &part.close);
}

// Any kind not named here lands on the title, so callers should pass heading kinds only.
HeadingPart& ArticleHeading::partOf(TagKind kind) {
    switch (kind) {
        case TagKind::Reading:
            return reading_;
        case TagKind::EuropeanTitle:
            return europeanTitle_;
        case TagKind::EuropeanTitleAlt:
            return europeanTitleAlt_;
        case TagKind::JapaneseTitle:
            return japaneseTitle_;
        default:
            return title_;
    }
}

// Where the title's trailing "(reading)" begins when the reading is shown
// beneath it, or 0: the reader sees it once, and the parentheses and
// reading stay as source.
size_t ArticleHeading::titleCut(std::string_view reading) const {
    const std::string& title = title_.inner.html;
    if (reading.empty()) return 0;
    for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"}, {"（", "）"}}) {
        size_t suffix = open.size() + reading.size() + close.size();
        // The title must be longer than the suffix, so a match lies at 1 or later and 0 can mean
        // "no cut". A title that is nothing but "(reading)" stays whole.
        if (title.size() <= suffix) continue;
        size_t at = title.size() - suffix;
        if (title.compare(at, open.size(), open) == 0 &&
            title.compare(at + open.size(), reading.size(), reading) == 0 &&
            title.compare(title.size() - close.size(), close.size(), close) == 0) {
            // Offsets are bytes: in UTF-8 "桜 (さくら)" has 15 and the suffix 11, so `at` is 4, and
            // the space before it moves the cut to 3. The test for more than 1 keeps the result
            // from becoming 0.
            if (at > 1 && title[at - 1] == ' ') --at;
            return at;
        }
    }
    return 0;
}

std::string ArticleHeading::write(std::string_view fallbackTitle, SourceMarkup source) const {
    const bool notIndexed = source == SourceMarkup::kNotIndexed;
    std::string heading;
    // Without a YOMI1, the kana in the title's closing parentheses.
    std::string derivedReading;
    if (!reading_.seen) {
        derivedReading = readingOf(title_.inner.html, "");
        // A result equal to the whole title is no separate reading.
        if (derivedReading == title_.inner.html) derivedReading.clear();
    }
    size_t cut = titleCut(reading_.inner.hasText ? std::string_view(reading_.inner.html) : derivedReading);
    // A derived reading is shown only when the title ends with it in parentheses, which are then
    // set apart as source.
    if (cut == 0) derivedReading.clear();
    if (title_.inner.hasText || (fallbackTitle.empty() && title_.seen)) {
        heading += "<h1>" + title_.open;
        if (cut == 0) {
            heading += title_.inner.html;
        } else {
            heading.append(title_.inner.html, 0, cut);
            if (notIndexed) heading += kNotIndexedStart;
            heading += "<span class=\"source\">"sv;
            heading.append(title_.inner.html, cut, std::string::npos);
            heading += "</span>"sv;
            if (notIndexed) heading += kNotIndexedEnd;
        }
        heading += title_.close + "</h1>\n";
    } else if (!fallbackTitle.empty()) {
        // The title element has no text, but its tags and content stay in the page ahead of the
        // fallback. Only the fallback is plain text that still needs escaping.
        heading += "<h1>" + title_.open + title_.inner.html + title_.close;
        appendEscapedHtml(heading, fallbackTitle);
        heading += "</h1>\n"sv;
    }
    // `openHtml` must open exactly one div, which is closed here. A part that was seen but is
    // empty is still written, so its tags are kept.
    auto appendPart = [&](const HeadingPart& part, const char* openHtml) {
        if (!part.seen) return;
        heading += openHtml;
        heading += part.open + part.inner.html + part.close + "</div>\n";
    };
    appendPart(reading_, "<div class=\"reading\">");
    // This equals a piece of the title's rendered HTML, as titleCut matched it there, so it is not
    // escaped again.
    if (!derivedReading.empty()) heading += "<div class=\"reading added\">" + derivedReading + "</div>\n";
    appendPart(europeanTitle_, "<div class=\"subtitle\">");
    appendPart(europeanTitleAlt_, "<div class=\"subtitle\">");
    // The Japanese title mostly repeats the title: then it is source.
    const std::string& japanese = japaneseTitle_.inner.html;
    // With the title "桜 (さくら)" cut at 3, a Japanese title "桜" counts as a repeat too.
    bool repeatsTitle =
        japanese == title_.inner.html ||
        (cut != 0 && title_.inner.html.compare(0, cut, japanese) == 0 && japanese.size() == cut);
    appendPart(japaneseTitle_, repeatsTitle ? "<div class=\"source\">" : "<div class=\"subtitle\">");
    if (heading.empty()) return heading;
    return "<header class=\"heading\">\n" + heading + "</header>\n";
}

}  // namespace morn::all::markup
