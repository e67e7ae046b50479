// Ruby, typefaces and missing characters; see character_markup.h.
#include "character_markup.h"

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

void openTypeface(const Tag& tag, RenderedHtml& html) {
    std::string_view face = attribute(tag, "FNAME");
    std::string_view openHtml =
        face.find("ゴシック") != std::string_view::npos ? "<span class=\"typeface gothic\">"
        : face.find("明朝") != std::string_view::npos   ? "<span class=\"typeface mincho\">"
                                                        : tag.known->openHtml;
    html.push(tag, TagKind::Typeface, openHtml, tag.known->closeHtml);
}

void writeMissingCharacter(const Tag& tag, RenderedHtml& html) {
    std::string_view code = attribute(tag, "CODE");
    std::string& out = html.out().html;
    out += "<span class=\"gai\" title=\"a character missing from the font"sv;
    if (!code.empty()) {
        out += ", code "sv;
        appendEscapedHtml(out, code);
    }
    out += "\">"sv;
    html.beginNotIndexed();
    html.rawTag(tag);
    out += "〓"sv;
    appendEscapedHtml(out, code);
    html.endNotIndexed();
    out += "</span>"sv;
    html.shown();
}

}  // namespace morn::all::markup
