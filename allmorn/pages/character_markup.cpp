// Ruby, typefaces and missing characters; see character_markup.h. Here too
// is addGaijiText (article_markup.h), which reads the missing characters of
// a text as the renderer does, to put a gaiji table's text after them.
#include "character_markup.h"

#include "article_markup.h"

namespace morn::all::markup {

using namespace std::string_view_literals;

void openRubyText(const Tag& tag, RenderedHtml& html) {
    // The reading is read aloud over its base, but is no word of the text:
    // a search result's snippet quotes the base alone.
    if (html.innermostIs(TagKind::Ruby))
        html.push(tag, TagKind::RubyText, "<rt>", "</rt>", {}, true);
    else
        html.push(tag, TagKind::RubyText, tag.known->openHtml, tag.known->closeHtml, {}, true);
}

// The gothic test comes first, so a name holding both words counts as gothic. One closing text
// serves all three openings.
void openTypeface(const Tag& tag, RenderedHtml& html) {
    std::string_view face = attribute(tag, "FNAME");
    std::string_view openHtml =
        face.find("ゴシック") != std::string_view::npos ? "<span class=\"typeface gothic\">"
        : face.find("明朝") != std::string_view::npos   ? "<span class=\"typeface mincho\">"
                                                        : tag.known->openHtml;
    html.push(tag, TagKind::Typeface, openHtml, tag.known->closeHtml);
}

void writeMissingCharacter(const Tag& tag, RenderedHtml& html, std::string_view mapped) {
    std::string_view code = attribute(tag, "CODE");
    std::string& out = html.out().html;
    out += mapped.empty() ? "<span class=\"gai\" title=\""sv : "<span class=\"gai mapped\" title=\""sv;
    out += html.labels().missingCharacter;
    if (!code.empty()) {
        out += ' ';
        appendEscapedHtml(out, code);
    }
    out += "\">"sv;
    html.beginNotIndexed();
    html.rawTag(tag);
    // The placeholder is no word of the text; a character the reader's
    // table gives is, and search finds it.
    if (mapped.empty()) out += "〓"sv;
    html.endNotIndexed();
    if (!mapped.empty()) appendEscapedHtml(out, mapped);
    out += "</span>"sv;
    html.shown();
}

}  // namespace morn::all::markup

namespace morn::all {

void addGaijiText(std::string& text, const GaijiTable& table) {
    if (table.empty()) return;
    std::string withText;
    size_t copied = 0;
    markup::MarkupReader tokens(text);
    markup::Token token;
    while (tokens.next(token)) {
        if (token.type != markup::Token::Markup || token.tag.kind != markup::TagKind::Gai ||
            token.tag.closing)
            continue;
        const std::string* mapped = table.find(markup::attribute(token.tag, "CODE"));
        if (mapped == nullptr) continue;
        const size_t end = static_cast<size_t>(token.text.data() - text.data()) + token.text.size();
        if (copied == 0) withText.reserve(text.size() + 64);
        withText.append(text, copied, end - copied);
        withText += *mapped;
        copied = end;
    }
    if (copied == 0) return;
    withText.append(text, copied, std::string::npos);
    text = std::move(withText);
}

}  // namespace morn::all
