// "style.css": how every page looks on a screen, on a phone and on paper.
// Pages link it rather than carry it, so that a hundred thousand articles
// do not each repeat it. The page modules each keep the rules of their own
// classes (kArticleStyle, kIndexStyle, kPictureStyle); here they are put
// together after the rules every page shares.
#pragma once

#include <string>

namespace morn::all {

std::string styleSheet();

}  // namespace morn::all
