// The pages of the articles, once every article's text is written: each
// rendered from its text, read back from the sink, linking its neighbours
// in reading order, the index page that lists it and every article it
// refers to anywhere on the disc.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rescue.h"

namespace morn::all {

// An item archive's articles in reading order, and the index page that
// lists each, with the id of its entry there.
struct ArticleOrder {
    std::vector<size_t> sorted;         // positions in its `articles`
    std::vector<std::string> listedOn;  // for each of them: a path from the output directory
    std::vector<std::string> listedOnLabel;
    std::vector<std::string> listedOnAnchor;
};

void writeArticlePages(Rescue& rescue, const std::vector<ArticleOrder>& orders);

}  // namespace morn::all
