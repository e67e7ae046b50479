// Markup of the characters themselves: their reading (ruby), their
// typeface, and characters the font of the time lacked (gaiji).
//
// A ruby's reading (RUB) is an <rt> only straight inside <ruby> (RUBI),
// where a browser keeps it; elsewhere a span. A typeface (SPECIAL) is
// gothic or mincho where its FNAME names one. A missing character (GAI) is
// shown as "〓" and its code, with a title that says what it is; the note
// that describes it (WORK) is an element of the vocabulary.
#pragma once

#include "rendered_html.h"

namespace morn::all::markup {

void openRubyText(const Tag& tag, RenderedHtml& html);
void openTypeface(const Tag& tag, RenderedHtml& html);
void writeMissingCharacter(const Tag& tag, RenderedHtml& html);

}  // namespace morn::all::markup
