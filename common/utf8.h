// Reading and writing UTF-8 one character at a time.
//
// Text from a disc, a user's table or a file name may hold any bytes, and
// each place that reads it has its own answer for a byte that is not
// UTF-8: the dictionary order keeps it as a character of its own, the
// search box shows U+FFFD as a browser would, a check refuses the whole
// text. So the reader only says whether the bytes at a position make one
// whole, shortest, well-formed sequence of a character (not a surrogate,
// nothing past U+10FFFF) and leaves the answer to its caller. Anything else
// is read as its first byte alone, so that a caller moving on by the length
// never skips a byte that could begin the next character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morn {

struct Utf8Character {
    char32_t codePoint = 0;  // the character; the byte itself when not whole
    size_t length = 1;       // bytes it takes; 1 when not whole
    bool whole = false;      // a shortest well-formed sequence of a character
};

// The character that begins at `at`, which must be less than text.size().
Utf8Character utf8CharacterAt(std::string_view text, size_t at);

// `codePoint` in UTF-8 at the end of `text`; a surrogate or a value past
// U+10FFFF, which no UTF-8 text may hold, as U+FFFD.
void appendUtf8(std::string& text, char32_t codePoint);

}  // namespace morn
