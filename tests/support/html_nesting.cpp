// A check that HTML nests as written; see html_nesting.h.
#include "html_nesting.h"

#include <algorithm>
#include <cctype>

namespace morn::test {

namespace {

// These elements have no content and are never put on the stack of open ones, so an end tag such
// as "</br>" fails as closing something else or nothing.
bool isVoid(std::string_view name) {
    return name == "br" || name == "input" || name == "img" || name == "meta" || name == "link" ||
           name == "hr" || name == "wbr";
}

// The size test comes first because name[1] is read after it. "hr" also has two letters but no
// digit, so it is no heading.
bool isHeading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Capitals are left out, so "<DIV>" has an empty name and is refused as a "<" that starts no tag.
bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// "<name>", or "</name>"; built by appending, since GCC 12 warns wrongly
// of a literal added to a temporary string.
std::string tagText(std::string_view name, bool closing = false) {
    std::string text = closing ? "</" : "<";
    text += name;
    text += '>';
    return text;
}

// Returns false so that a caller can record the reason and give up in one statement. The position
// is a byte offset from 0.
bool fail(std::string& reason, size_t at, const std::string& why) {
    reason = "at " + std::to_string(at) + ": " + why;
    return false;
}

}  // namespace

// Goes through the text once, keeping the names of open elements on a stack, and stops at the
// first failure; `reason` is left alone on success. In "<p><b>x</p>" the stack holds p and b when
// the end tag at 7 is met, so the reason is "at 7: </p> closes <b>". The stacked names are views
// into `html`, not copies.
bool checkHtmlNesting(std::string_view html, const std::vector<std::string>& allowedElements,
                      std::string& reason) {
    std::vector<std::string_view> open;
    size_t at = 0;
    while (at < html.size()) {
        char c = html[at];
        if (c == '>') return fail(reason, at, "a bare \">\" in text");
        if (c == '&') {
            // Takes "&", an optional "#", at least one letter or digit, and ";". "&amp;" and
            // "&#39;" pass, while "&;" and "&#;" do not. Whether the name exists is not checked.
            size_t end = at + 1;
            if (end < html.size() && html[end] == '#') ++end;
            size_t nameStart = end;
            while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) ++end;
            if (end == nameStart || end >= html.size() || html[end] != ';')
                return fail(reason, at, "a bare \"&\" in text");
            at = end + 1;
            continue;
        }
        if (c != '<') {
            ++at;
            continue;
        }
        // Kept for the messages, which point at the "<" while `at` moves on through the tag.
        size_t start = at++;
        bool closing = at < html.size() && html[at] == '/';
        if (closing) ++at;
        size_t nameStart = at;
        while (at < html.size() && isNameChar(html[at])) ++at;
        std::string_view name = html.substr(nameStart, at - nameStart);
        if (name.empty()) return fail(reason, start, "a \"<\" that starts no tag");
        if (std::find(allowedElements.begin(), allowedElements.end(), name) == allowedElements.end())
            return fail(reason, start, tagText(name) + " is not an element written");
        // Each attribute follows exactly one space; a second space, or the slash of "<br />",
        // fails as an attribute without a value. End tags skip this loop, so "</p >" is refused
        // below.
        while (!closing && at < html.size() && html[at] == ' ') {
            ++at;
            while (at < html.size() && isNameChar(html[at])) ++at;
            // Near the end of the text substr gives a shorter view, which does not match, so no
            // separate length test is needed.
            if (html.substr(at, 2) != "=\"") return fail(reason, at, "an attribute without a quoted value");
            at += 2;
            size_t valueEnd = html.find('"', at);
            if (valueEnd == std::string_view::npos) return fail(reason, at, "an attribute value never ends");
            std::string_view value = html.substr(at, valueEnd - at);
            if (value.find_first_of("<>") != std::string_view::npos)
                return fail(reason, at, "markup in an attribute value");
            at = valueEnd + 1;
        }
        if (at >= html.size() || html[at] != '>') return fail(reason, start, "a tag that does not end");
        ++at;
        if (closing) {
            // The empty test must come first, as back() on an empty stack is undefined.
            if (open.empty() || open.back() != name)
                return fail(reason, start,
                            tagText(name, true) + " closes " +
                                (open.empty() ? std::string("nothing") : tagText(open.back())));
            open.pop_back();
            continue;
        }
        if (isVoid(name)) continue;
        // The whole stack is searched because these rules hold at any depth: "<a><b><a>" fails
        // although the inner link's parent is b.
        for (std::string_view outer : open) {
            if (name == "a" && outer == "a") return fail(reason, start, "a link inside a link");
            if (isHeading(name) && isHeading(outer)) return fail(reason, start, "a heading inside a heading");
        }
        // Here only the innermost element counts, so an rt inside a b inside a ruby is refused.
        if (name == "rt" && (open.empty() || open.back() != "ruby"))
            return fail(reason, start, "<rt> outside a <ruby>");
        open.push_back(name);
    }
    // Only the innermost open element is named, at the offset just past the text.
    if (!open.empty()) return fail(reason, html.size(), tagText(open.back()) + " is never closed");
    return true;
}

}  // namespace morn::test
