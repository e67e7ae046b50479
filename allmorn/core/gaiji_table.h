// The reader's own table of the characters the font of the time lacked
// (gaiji): which text stands for each code an article's <Gai CODE="...">
// names, as the tables of the EPWING viewers give it. With a table, the
// articles' texts carry the character after its tag, and the pages and the
// ZIM file show it (so that search finds it) where they would show "〓".
//
// The file is plain UTF-8 text, one mapping a line:
//
//   # comments and blank lines are passed over
//   E021<TAB>U+9DD7        the code, then the character's code point
//   E022 鷗                or the text itself
//   E023 U+304B+309A       several code points, joined by "+"
//   E024 鷗 # a note       a "#" after the text begins a comment
//
// A code is 1 to 8 ASCII letters and digits, compared without case. The
// text is 1 to 8 characters, with no space, control character, "<", ">"
// or "\" (it goes into the markup). Any other line, a code given twice, a
// file that is not UTF-8 or larger than kMaxGaijiTableBytes is refused with
// the line that is wrong: a table is all right or not used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morn::all {

constexpr size_t kMaxGaijiTableBytes = 1u << 20;

struct GaijiTable {
    std::unordered_map<std::string, std::string> textOfCode;  // by code in upper case

    bool empty() const { return textOfCode.empty(); }
    // The text for `code`, in any case; null when the table has none.
    const std::string* find(std::string_view code) const;
};

// The table in `contents`; false with the reason ("line 3: ...") in
// `refusal` when a line is wrong.
bool parseGaijiTable(std::string_view contents, GaijiTable& table, std::string& refusal);

// The table in the file at `path`; false with the whole message, naming
// the file ("gaiji table t.txt: line 3: ..." or the system's reason), in
// `refusal`.
bool readGaijiTable(const std::string& path, GaijiTable& table, std::string& refusal);

}  // namespace morn::all
