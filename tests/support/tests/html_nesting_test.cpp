// The nesting check refuses every way a page could differ from what was
// written, so that the tests relying on it catch those faults.
#include <gtest/gtest.h>

#include "html_nesting.h"

namespace morn::test {
namespace {

const std::vector<std::string> kElements = {"a", "span", "h2", "h3", "ruby", "rt", "br"};

TEST(HtmlNesting, AcceptsNestedElementsAndReferences) {
    std::string reason;
    EXPECT_TRUE(
        checkHtmlNesting("<h2 id=\"x\">a&amp;b<br><span class=\"c\"><a href=\"#x&quot;\">l</a></span></h2>"
                         "<ruby>r<rt>t</rt></ruby>&#39;",
                         kElements, reason))
        << reason;
}

TEST(HtmlNesting, RefusesWhatABrowserWouldBuildOtherwise) {
    for (const char* html : {
             "<span>",
             "</span>",
             "<span></a>",
             "<span><a></span></a>",
             "<div></div>",
             "<script></script>",
             "a < b",
             "a > b",
             "a & b",
             "&amp",
             "<span class=x>",
             "<span class=\"<b>\">",
             "<span",
             "<a><span><a></a></span></a>",
             "<h2><h3></h3></h2>",
             "<rt></rt>",
             "<ruby><span><rt></rt></span></ruby>",
         }) {
        std::string reason;
        EXPECT_FALSE(checkHtmlNesting(html, kElements, reason)) << html;
        EXPECT_FALSE(reason.empty()) << html;
    }
}

}  // namespace
}  // namespace morn::test
