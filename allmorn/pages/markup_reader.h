// An article's text read as markup: split into runs of text, line breaks,
// the literal "\n" that marks a break, and tags. A tag's name is looked up
// in the vocabulary (markup_vocabulary.h), a section's level and number are
// read from its name, and an attribute's value is found on demand.
//
// Damaged markup reads as text rather than failing: a "<" that starts no
// tag (no ">" within kMaxTagLength, another "<" or a line break first, no
// name) and a "\" that starts no "\n" are text. One pass, no copies: every
// token is a view of the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "markup_vocabulary.h"

namespace morn::all::markup {

// The longest tag recognised as one; a "<" with no ">" within reach is
// text, so a huge attribute costs no more than its own length.
constexpr size_t kMaxTagLength = 512;

struct Tag {
    size_t length = 0;  // of the whole tag, "<" to ">"; 0 when none starts here
    bool closing = false;
    std::string_view name;
    std::string_view text;  // the whole tag
    TagKind kind = TagKind::Unknown;
    const KnownTag* known = nullptr;  // its entry in the vocabulary; null for a section or an unknown tag
    int level = 0;                    // of a section
    std::string_view number;          // of a section: its digits, or empty
};

// The value of attribute `name` (NAME="value", NAME='value' or
// NAME=value), or empty. `name` is in upper case; the tag's may be in any.
std::string_view attribute(const Tag& tag, const char* name);

struct Token {
    enum Type { Text, Newline, MarkedBreak, Markup } type;
    std::string_view text;
    Tag tag;  // of Markup
};

class MarkupReader {
public:
    explicit MarkupReader(std::string_view text) : text_(text) {}

    // The next token, or false at the end of the text.
    bool next(Token& token);
    // The text not read yet, and passing over `length` bytes of it (within
    // a run of text).
    std::string_view rest() const { return text_.substr(at_); }
    void skip(size_t length) { at_ += std::min(length, text_.size() - at_); }

private:
    bool take(Token& token, Token::Type type, size_t length) {
        token.type = type;
        token.text = text_.substr(at_, length);
        at_ += length;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace morn::all::markup
