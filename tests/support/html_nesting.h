// A check of the HTML that morn writes from damaged data: that its elements
// nest as written, so that a browser builds the page exactly as it reads.
// Every start tag is closed, in order, except the void elements; only the
// elements the caller names occur; attribute values are quoted and hold no
// markup; "<", ">" and "&" in text only come as character references. It
// also refuses the nestings that a browser's parser silently restructures
// (a link in a link, a heading in a heading, a ruby text outside its ruby),
// since the page would then not be what was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morn::test {

// True when `html` nests; otherwise false with where and why in `reason`.
bool checkHtmlNesting(std::string_view html, const std::vector<std::string>& allowedElements,
                      std::string& reason);

}  // namespace morn::test
