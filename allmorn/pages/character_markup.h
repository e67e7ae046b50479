// Markup of the characters themselves: their reading (ruby), their
// typeface, and characters the font of the time lacked (gaiji).
//
// A ruby's reading (RUB) is an <rt> only straight inside <ruby> (RUBI),
// where a browser keeps it; elsewhere a span. A typeface (SPECIAL) is
// gothic or mincho where its FNAME names one. A missing character (GAI) is
// shown as "〓", or as the text the reader's gaiji table gives its code,
// with its code in the title (a code is noise among the words); the
// disc's own description of it (WORK, which follows it) is an element of
// the vocabulary.
#pragma once

#include "rendered_html.h"

namespace morn::all::markup {

void openRubyText(const Tag& tag, RenderedHtml& html);
void openTypeface(const Tag& tag, RenderedHtml& html);
// `mapped`: the gaiji table's text for it, empty for none.
void writeMissingCharacter(const Tag& tag, RenderedHtml& html, std::string_view mapped);

}  // namespace morn::all::markup
