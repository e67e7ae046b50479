// Fuzz target: an article's markup rendered for a reader, and its facts
// read. Whatever the markup, the HTML must nest as written, hold no markup
// taken from the data (attributes included), stay within a bounded multiple
// of the text, and count no more references than the text has tags.
//
// Input: the article's text. Ids whose last byte is even resolve, to a
// target whose URL and title are themselves hostile; those whose last byte
// is 1 modulo 4 are carried by several articles, as hostile. A gaiji table
// maps a few codes to text that needs escaping, put into the text as the
// text export puts it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "article_markup.h"
#include "fuzz_support.h"
#include "html_nesting.h"

namespace {

class HostileResolver : public morn::all::ReferenceResolver {
public:
    morn::all::ReferenceTarget resolve(std::string_view id) const override {
        if (id.empty()) return {};
        const auto last = static_cast<unsigned char>(id.back());
        if (last % 4 == 1)
            return {"", "", 3, {{"../y/\"'.html", "<i>&", "articles/<y>"}, {"../z.html", "", "<b>\"'"}}};
        if ((last & 1) != 0) return {};
        return {"../x/\"><script>1</script>.html", "<b title=\"x\">&'"};
    }
};

const std::vector<std::string> kWrittenElements = {
    "header", "h1", "h2", "h3", "h4", "h5", "h6", "div", "nav", "a", "span", "strong", "ruby", "rt", "br"};

}  // namespace

const morn::all::GaijiTable& hostileGaiji() {
    static const morn::all::GaijiTable table = [] {
        morn::all::GaijiTable read;
        std::string refusal;
        fuzz::require(
            morn::all::parseGaijiTable("A &\"'\nE021 U+69CB+3099\nx 鷗鷗鷗鷗鷗鷗鷗鷗\n", read, refusal),
            "the fuzz target's gaiji table");
        return read;
    }();
    return table;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string withGaiji(reinterpret_cast<const char*>(data), size);
    morn::all::addGaijiText(withGaiji, hostileGaiji());
    // Each tag gains no more than its table's text of 8 characters.
    fuzz::require(withGaiji.size() <= 4 * size, "a gaiji table's text grew the text out of bounds");
    std::string_view text = withGaiji;
    size = text.size();
    morn::all::RenderedArticle rendered = morn::all::renderArticleForReader(
        text, HostileResolver(), "articles/<DATA>/\"1\"", morn::all::SourceMarkup::kPlain, &hostileGaiji());
    std::string reason;
    if (!morn::test::checkHtmlNesting(rendered.html, kWrittenElements, reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        fuzz::fail("the rendered article does not nest");
    }
    // Per byte at most an escaped quote in a raw tag and a Gai's code shown
    // twice; per tag a few elements and a reference's target.
    fuzz::require(rendered.html.size() <= 64 * size + 512, "the rendering grew out of bounds");
    size_t tags = 0;
    for (char c : text) tags += c == '<';
    fuzz::require(rendered.referencesResolved + rendered.referencesUnresolved <= tags,
                  "more references counted than tags");

    morn::all::ArticleFacts facts = morn::all::readArticleFacts(text);
    fuzz::require(facts.title.size() <= size && facts.reading.size() <= size, "facts longer than the text");
    fuzz::require(facts.anchors.size() <= 2, "more than a title's and a body's own id");
    return 0;
}
