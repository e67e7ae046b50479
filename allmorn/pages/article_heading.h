// The page's heading, gathered from wherever in the text its tags stand:
// the title (TITLE) as the heading itself, the reading (YOMI1), the
// European titles (EUTITLE, EURTITLE) and the Japanese title (JPNTITLE)
// beneath it. The first element of each part is written apart and goes to
// the heading; a later one, or one opened inside another part, is shown
// where it stands.
//
// A part keeps its raw tags apart from its content, so that a title that
// ends with its reading in parentheses, "桜 (さくら)", can be cut before
// them: the reader sees the reading once, beneath, and the parentheses and
// reading stay on the page as source for the markup switch. An article
// with no YOMI1 (the skeleton's style: TITLE, JPNTitle, EURTitle) is laid
// out the same way, its reading taken from the title's parentheses and
// shown beneath as something the page adds (hidden with the markup). A
// Japanese title that repeats the title is source too.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "rendered_html.h"

namespace morn::all::markup {

struct HeadingPart {
    Sink inner;
    std::string open;   // its opening tag, raw
    std::string close;  // its closing tag, raw
    bool seen = false;
};

class ArticleHeading {
public:
    // The opening tag of a heading's part: TITLE, YOMI1, EUTITLE,
    // EURTITLE, JPNTITLE.
    void open(const Tag& tag, RenderedHtml& html);

    std::array<HeadingPart*, 5> parts() {
        return {&title_, &reading_, &europeanTitle_, &europeanTitleAlt_, &japaneseTitle_};
    }

    // The heading as a <header>, or empty when there is none. Without a
    // TITLE, `fallbackTitle` names the article (article_markup.h).
    std::string write(std::string_view fallbackTitle, SourceMarkup source) const;

private:
    HeadingPart& partOf(TagKind kind);
    size_t titleCut(std::string_view reading) const;

    HeadingPart title_, reading_, europeanTitle_, europeanTitleAlt_, japaneseTitle_;
};

}  // namespace morn::all::markup
