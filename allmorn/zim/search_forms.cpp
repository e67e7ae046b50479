// The forms in which the book's search finds an article; see
// search_forms.h.
#include "search_forms.h"

#include <cstdint>
#include <vector>

#include "reading_order.h"

namespace morn::all {

namespace {

// The character at `at` in `text`, with its length; a byte that begins
// no well-formed character is itself, as -1.
struct Character {
    int32_t code;
    size_t length;
};

Character characterAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t index) { return static_cast<uint8_t>(text[index]); };
    const uint8_t first = byte(at);
    if (first < 0x80) return {first, 1};
    const size_t length = first >= 0xf0 && first < 0xf5 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 ? 2 : 0;
    if (length == 0 || first >= 0xf5 || at + length > text.size()) return {-1, 1};
    int32_t code = first & (0x7f >> length);
    for (size_t next = 1; next < length; ++next) {
        if ((byte(at + next) & 0xc0) != 0x80) return {-1, 1};
        code = (code << 6) | (byte(at + next) & 0x3f);
    }
    return {code, length};
}

void appendCharacter(std::string& out, int32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

bool isHiragana(int32_t code) { return code >= 0x3041 && code <= 0x309f; }
bool isKatakana(int32_t code) { return code >= 0x30a0 && code <= 0x30ff; }

// Whether `line`, folded, is kana alone (with the long-vowel mark), as a
// reading is.
bool isKanaAlone(std::string_view line) {
    if (line.empty()) return false;
    for (size_t at = 0; at < line.size();) {
        const Character character = characterAt(line, at);
        if (!isHiragana(character.code) && !isKatakana(character.code)) return false;
        at += character.length;
    }
    return true;
}

// `folded` (by foldForSearch) with its hiragana as katakana: ゝゞ, the
// small ゕゖ and the rest move by the same distance.
std::string inKatakana(std::string_view folded) {
    std::string out;
    out.reserve(folded.size());
    for (size_t at = 0; at < folded.size();) {
        const Character character = characterAt(folded, at);
        const int32_t code = character.code;
        if ((code >= 0x3041 && code <= 0x3096) || code == 0x309d || code == 0x309e)
            appendCharacter(out, code + 0x60);
        else
            out.append(folded, at, character.length);
        at += character.length;
    }
    return out;
}

// `folded` with its Latin letters, all small after folding, as full-width
// small letters; empty when it has none.
std::string withWideLetters(std::string_view folded) {
    std::string out;
    bool any = false;
    for (char c : folded) {
        if (c >= 'a' && c <= 'z') {
            appendCharacter(out, 0xff41 + (c - 'a'));
            any = true;
        } else {
            out += c;
        }
    }
    return any ? out : std::string();
}

// `text` with its ASCII capitals as small letters: what Xapian makes of
// it on either side, so no form of its own.
std::string asciiSmall(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string indexedText(std::string_view readerText) {
    std::string forms;
    std::vector<std::string> line;
    for (size_t start = 0; start < readerText.size();) {
        size_t end = readerText.find('\n', start);
        if (end == std::string_view::npos) end = readerText.size();
        const std::string_view written = readerText.substr(start, end - start);
        start = end + 1;
        const std::string folded = foldForSearch(written);
        line.clear();
        if (folded != asciiSmall(written)) line.push_back(folded);
        if (isKanaAlone(folded)) {
            std::string katakana = inKatakana(folded);
            if (katakana != written) line.push_back(std::move(katakana));
        }
        std::string wide = withWideLetters(folded);
        if (!wide.empty()) line.push_back(std::move(wide));
        for (const std::string& form : line) {
            forms += form;
            forms += '\n';
        }
    }
    if (forms.empty()) return std::string(readerText);
    std::string text;
    text.reserve(readerText.size() + 1 + forms.size());
    text += readerText;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += forms;
    return text;
}

std::string suggestionTitle(std::string_view title, std::string_view reading) {
    const std::string_view typed = reading.empty() ? title : reading;
    std::vector<std::string> parts;
    const std::string folded = foldForSearch(typed);
    if (folded != asciiSmall(typed)) parts.push_back(folded);
    parts.emplace_back(typed);
    if (title != typed && !title.empty()) parts.emplace_back(title);
    std::string shown;
    for (const std::string& part : parts) {
        if (!shown.empty()) shown += " — ";
        shown += part;
    }
    return shown;
}

}  // namespace morn::all
