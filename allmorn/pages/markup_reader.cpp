// An article's text read as markup; see markup_reader.h.
#include "markup_reader.h"

#include <algorithm>

#include "html_escape.h"

namespace morn::all::markup {

namespace {

// The deepest section level the data numbers.
constexpr int kMaxSectionLevel = 20;

// Cuts article text into tokens in one forward pass. next() looks at the character it stands on
// and hands out a line break, a marked break, a tag or a run of text, and take() moves the
// position past it. For a "<", readTag measures the tag and cuts out its name, then classify tries
// the section form before the vocabulary table. attribute() works apart from that pass, scanning
// one tag's own text again at each call. Tokens and values point into the article's text, which
// must outlive them.
bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '>' || c == '/' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Z1:0001:", "Z1:0001" or "Z1": a section of level 1..20 and its number.
bool readSectionName(std::string_view name, Tag& tag) {
    if (name.size() < 2 || (name[0] != 'Z' && name[0] != 'z')) return false;
    size_t at = 1;
    int level = 0;
    while (at < name.size() && isDigit(name[at]) && at < 3) level = level * 10 + (name[at++] - '0');
    // At most two digits were read: "Z21" fails here on the range, while "Z123" fails below, where
    // its third digit stands in the colon's place.
    if (at == 1 || level < 1 || level > kMaxSectionLevel) return false;
    if (at == name.size()) {
        tag.level = level;
        return true;
    }
    if (name[at] != ':') return false;
    size_t numberStart = ++at;
    while (at < name.size() && isDigit(name[at]) && at - numberStart < 8) ++at;
    if (at == numberStart) return false;
    size_t numberEnd = at;
    if (at < name.size() && name[at] == ':') ++at;
    if (at != name.size()) return false;
    // The tag is written only once the whole name has matched, so a failed try leaves level and
    // number at their defaults for the vocabulary lookup.
    tag.level = level;
    tag.number = name.substr(numberStart, numberEnd - numberStart);
    return true;
}

void classify(Tag& tag) {
    if (readSectionName(tag.name, tag)) {
        tag.kind = TagKind::Section;
        return;
    }
    // findKnownTag reads the name's first character unchecked; readTag has already turned empty
    // names away.
    tag.known = findKnownTag(tag.name);
    if (tag.known != nullptr) tag.kind = tag.known->kind;
}

// The tag that starts at text[at], which is "<"; its length is 0 when the
// "<" starts none.
Tag readTag(std::string_view text, size_t at) {
    Tag tag;
    // A "<" or a line break before the ">" ends the would-be tag as text.
    const size_t limit = std::min(text.size(), at + kMaxTagLength);
    const size_t end = at + 1 + runWithout<'>', '<', '\n'>(text.data() + at + 1, limit - at - 1);
    if (end == limit || text[end] != '>') return tag;
    size_t nameStart = at + 1;
    if (nameStart < end && text[nameStart] == '/') {
        tag.closing = true;
        ++nameStart;
    }
    size_t nameEnd = nameStart;
    while (nameEnd < end && !isNameEnd(text[nameEnd])) ++nameEnd;
    // "</>" ends here too, with closing already set; length is still 0, and that is what next()
    // tests.
    if (nameEnd == nameStart) return tag;  // "<>", "< x>": text
    tag.name = text.substr(nameStart, nameEnd - nameStart);
    // For "</BOLD>" at 10, end is 16 and the name covers 12 to 15, so the length is 16 + 1 - 10 =
    // 7.
    tag.length = end + 1 - at;
    tag.text = text.substr(at, tag.length);
    classify(tag);
    return tag;
}

}  // namespace

bool MarkupReader::next(Token& token) {
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '\n') return take(token, Token::Newline, 1);
    if (c == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] == 'n')
        return take(token, Token::MarkedBreak, 2);
    if (c == '<') {
        Tag tag = readTag(text_, at_);
        if (tag.length != 0) {
            // Only markup writes the tag: a caller that reuses one Token still finds the previous
            // tag in it after a text or break token.
            token.tag = tag;
            return take(token, Token::Markup, tag.length);
        }
    }
    // A run of text ends where markup, a line or a marked break may begin.
    size_t end = at_ + 1 + runWithout<'<', '\n', '\\'>(text_.data() + at_ + 1, text_.size() - at_ - 1);
    // The first character is taken untested, so a "<" or "\" that began nothing still moves the
    // reader on. "a<b" gives two text tokens, "a" and "<b".
    return take(token, Token::Text, end - at_);
}

std::string_view attribute(const Tag& tag, const char* name) {
    std::string_view text = tag.text.substr(0, tag.text.size() - 1);  // without ">"
    // The subtraction holds only while name is a view into the tag's text, as readTag makes it.
    size_t at = static_cast<size_t>(tag.name.data() - tag.text.data()) + tag.name.size();
    while (at < text.size()) {
        while (at < text.size() && (isSpace(text[at]) || text[at] == '/')) ++at;
        size_t nameStart = at;
        while (at < text.size() && !isSpace(text[at]) && text[at] != '=') ++at;
        std::string_view attributeName = text.substr(nameStart, at - nameStart);
        while (at < text.size() && isSpace(text[at])) ++at;
        std::string_view value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && isSpace(text[at])) ++at;
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                char quote = text[at++];
                size_t valueEnd = text.find(quote, at);
                if (valueEnd == std::string_view::npos) valueEnd = text.size();
                value = text.substr(at, valueEnd - at);
                // After an unclosed quote this lands one past the end, which the loop's "<" test
                // takes as finished.
                at = valueEnd + 1;
            } else {
                size_t valueStart = at;
                while (at < text.size() && !isSpace(text[at])) ++at;
                value = text.substr(valueStart, at - valueStart);
            }
        }
        // Values are stepped over whole, so X="REFID=7" REFID=9 gives 9 for REFID. The first match
        // wins, even with an empty value.
        if (!attributeName.empty() && sameName(attributeName, name)) return value;
        if (attributeName.empty() && value.empty()) ++at;
    }
    return {};
}

}  // namespace morn::all::markup
