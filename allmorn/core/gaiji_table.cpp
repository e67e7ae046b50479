// The reader's gaiji table; see gaiji_table.h.
#include "gaiji_table.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "file_io.h"
#include "io_error.h"
#include "shown_name.h"
#include "utf8.h"

namespace morn::all {

namespace {

// Reads a text file of mappings into a GaijiTable and looks codes up in it. Control runs downward:
// readGaijiTable loads the bytes, parseGaijiTable cuts them into lines, readLine splits a line
// into code and text, and readText or readCodePoints checks the second field and gives it as
// UTF-8. The first refusal stops the reading, and its reason gains the line number and then the
// file's name on the way back up. Codes pass through upperCase both when stored and when looked
// up, and the two sides have to stay alike.
constexpr size_t kMaxCodeLength = 8;
// Counted in code points, not bytes: eight characters of three UTF-8 bytes each take 24 bytes and
// still fit.
constexpr size_t kMaxCharacters = 8;

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isCodeCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Shifts a to z by arithmetic, so the locale has no say in a key; digits pass unchanged, and e02a
// becomes E02A.
std::string upperCase(std::string_view code) {
    std::string upper(code);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Whether `c` may stand for a gaiji in the markup: a character, not a
// control, a surrogate, a space or what would end or begin a tag.
bool isShowable(char32_t c) {
    // The second range ends at 0xA0 to take in the no-break space. The upper bound is needed
    // because six hexadecimal digits reach FFFFFF, past the last code point, 10FFFF.
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c > 0x10FFFF) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0x3000 || c == 0xFEFF) return false;  // a space, a byte order mark
    return c != '<' && c != '>' && c != '\\';
}

// The code points of `text` if it is UTF-8 in its shortest form; false
// otherwise.
bool decodeUtf8(std::string_view text, std::vector<char32_t>& characters) {
    for (size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        if (!character.whole) return false;
        characters.push_back(character.codePoint);
        at += character.length;
    }
    return true;
}

// `field` in quotes as a line of text shows it, then `what`.
std::string quoted(std::string_view field, std::string_view what) {
    std::string text = "\"";
    text += shownName(field);
    text += '"';
    text += what;
    return text;
}

// "U+9DD7" or "U+304B+309A" as UTF-8 into `text`; false with the reason.
bool readCodePoints(std::string_view field, std::string& text, std::string& reason) {
    size_t count = 0;
    // The <= allows one more pass at the very end, which catches a trailing "+": in "U+304B+" it
    // stands at 6, the next pass starts at 7, finds no digits and refuses the field. After
    // "U+9DD7" the position goes from 6 to 7, past the size, and the loop ends.
    for (size_t at = 2; at <= field.size(); ++at) {
        size_t start = at;
        while (at < field.size() && isHexDigit(field[at])) ++at;
        if (at - start < 4 || at - start > 6) {
            reason = quoted(field, " is no code point: U+ takes 4 to 6 hexadecimal digits");
            return false;
        }
        // The digits were counted above, so std::stoul gets 4 to 6 of them and can throw neither
        // for a missing number nor for one too large.
        char32_t c =
            static_cast<char32_t>(std::stoul(std::string(field.substr(start, at - start)), nullptr, 16));
        if (!isShowable(c)) {
            reason =
                "U+" + std::string(field.substr(start, at - start)) +
                " is no character that can stand in a text (a control, a space, a surrogate, <, > or \\)";
            return false;
        }
        if (++count > kMaxCharacters) {
            reason = "more than " + std::to_string(kMaxCharacters) + " characters for one code";
            return false;
        }
        appendUtf8(text, c);
        if (at < field.size() && field[at] != '+') {
            reason = quoted(field, " is no code point: join several by \"+\"");
            return false;
        }
    }
    return true;
}

// The text a line's second field stands for; false with the reason.
bool readText(std::string_view field, std::string& text, std::string& reason) {
    // Anything longer than "U+" that begins so is read as code points, not as literal text; "U+"
    // alone is two ordinary characters and goes on below.
    if (field.size() > 2 && (field[0] == 'U' || field[0] == 'u') && field[1] == '+')
        return readCodePoints(field, text, reason);
    std::vector<char32_t> characters;
    if (!decodeUtf8(field, characters)) {
        reason = "the text is not UTF-8";
        return false;
    }
    if (characters.size() > kMaxCharacters) {
        reason = "more than " + std::to_string(kMaxCharacters) + " characters for one code";
        return false;
    }
    for (char32_t c : characters) {
        if (!isShowable(c)) {
            reason = "the text holds a control character, <, > or \\";
            return false;
        }
    }
    // The bytes are stored as they came; the decoded characters served only for the checks.
    text = field;
    return true;
}

// One line that is neither blank nor a comment, into `table`.
bool readLine(std::string_view line, GaijiTable& table, std::unordered_map<std::string, size_t>& lineOfCode,
              size_t number, std::string& reason) {
    std::vector<std::string_view> fields;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && isSpace(line[at])) ++at;
        if (at == line.size()) break;
        // Only a "#" that starts a field after the second one ends the line. As the second field
        // it is the text itself, and in 鷗#x it belongs to the text.
        if (fields.size() == 2 && line[at] == '#') break;  // a comment after the text
        size_t start = at;
        while (at < line.size() && !isSpace(line[at])) ++at;
        fields.push_back(line.substr(start, at - start));
    }
    if (fields.size() != 2) {
        // The caller passes over blank lines, so there is at least one field here.
        reason = fields.size() == 1 ? "a code with no text after it"
                                    : "more than a code and its text (a \"#\" begins a comment)";
        return false;
    }
    std::string_view code = fields[0];
    bool isCode = code.size() <= kMaxCodeLength;
    for (char c : code) isCode = isCode && isCodeCharacter(c);
    if (!isCode) {
        reason = quoted(code, " is no code: 1 to 8 ASCII letters and digits");
        return false;
    }
    std::string text;
    if (!readText(fields[1], text, reason)) return false;
    std::string key = upperCase(code);
    auto [earlier, first] = lineOfCode.try_emplace(key, number);
    if (!first) {
        reason = key + " is given on line " + std::to_string(earlier->second) + " already";
        return false;
    }
    table.textOfCode.emplace(std::move(key), std::move(text));
    return true;
}

}  // namespace

// The pointer leads into the map, so it is good only while the table is neither changed nor
// destroyed. A code that readLine would have refused cannot be in the table and is turned away
// before a key is built.
const std::string* GaijiTable::find(std::string_view code) const {
    if (textOfCode.empty() || code.empty() || code.size() > kMaxCodeLength) return nullptr;
    for (char c : code)
        if (!isCodeCharacter(c)) return nullptr;
    auto found = textOfCode.find(upperCase(code));
    return found == textOfCode.end() ? nullptr : &found->second;
}

bool parseGaijiTable(std::string_view contents, GaijiTable& table, std::string& refusal) {
    // Filled apart from `table`, so that a wrong last line leaves the caller's table as it was.
    GaijiTable read;
    std::unordered_map<std::string, size_t> lineOfCode;
    size_t number = 0;
    for (size_t at = 0; at < contents.size();) {
        size_t end = contents.find('\n', at);
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = contents.substr(at, end - at);
        // Steps over the newline. When the last line has none, this is one past the size, which
        // ends the loop as well.
        at = end + 1;
        ++number;
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
        // With CRLF line ends the "\r" would otherwise cling to the text and have the line
        // refused.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = 0;
        while (first < line.size() && isSpace(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;
        std::string reason;
        if (!readLine(line, read, lineOfCode, number, reason)) {
            refusal = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    table = std::move(read);
    return true;
}

bool readGaijiTable(const std::string& path, GaijiTable& table, std::string& refusal) {
    const std::string named = "gaiji table " + shownName(path);
    // Cleared because a value left by an earlier call would hide the case below, where opening
    // fails without a system error.
    errno = 0;
    FileDescriptor file = openForReading(path.c_str());
    if (!file.isOpen()) {
        IoError error;
        if (errno == 0) {
            refusal = named + ": not a regular file";
            return false;
        }
        error.set("cannot read the gaiji table", path);
        refusal = error.message();
        return false;
    }
    // One byte more than allowed is asked for: a file of exactly 1048576 bytes passes, while a
    // larger one shows itself by filling the buffer, and its rest need not be read.
    std::string contents(kMaxGaijiTableBytes + 1, '\0');
    const int64_t got = readFully(file.get(), reinterpret_cast<uint8_t*>(contents.data()),
                                  static_cast<int64_t>(contents.size()));
    if (got < 0) {
        IoError error;
        error.set("cannot read the gaiji table", path);
        refusal = error.message();
        return false;
    }
    if (static_cast<size_t>(got) > kMaxGaijiTableBytes) {
        refusal = named + ": larger than " + std::to_string(kMaxGaijiTableBytes) + " bytes, no gaiji table";
        return false;
    }
    // Cuts off the unused zero bytes, which the parser would otherwise take as contents.
    contents.resize(static_cast<size_t>(got));
    std::string reason;
    if (!parseGaijiTable(contents, table, reason)) {
        refusal = named + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace morn::all
