// The forms in which the book's search finds an article; see
// search_forms.h.
#include "search_forms.h"

#include <cstdint>
#include <vector>

#include "reading_order.h"
#include "utf8.h"

namespace morn::all {

namespace {

// The character at `at` in `text`, with its length; a byte that begins
// no whole, shortest well-formed character is itself, as -1.
struct Character {
    int32_t code;
    size_t length;
};

Character characterAt(std::string_view text, size_t at) {
    const Utf8Character character = utf8CharacterAt(text, at);
    return {character.whole ? static_cast<int32_t>(character.codePoint) : -1, character.length};
}

bool isHiragana(int32_t code) { return code >= 0x3041 && code <= 0x309f; }
bool isKatakana(int32_t code) {
    return (code >= 0x30a0 && code <= 0x30ff) || (code >= 0xff66 && code <= 0xff9f);
}

// Whether `line` is kana alone, of either width (with the long-vowel
// mark), as a reading is.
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
            appendUtf8(out, static_cast<char32_t>(code + 0x60));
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
            appendUtf8(out, static_cast<char32_t>(0xff41 + (c - 'a')));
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

// Whether the character `bytes` (`code`) folds to another form than its
// own, or joins the kana before it, as a voicing mark does. ASCII capitals
// do not count: Xapian makes small letters of them on either side.
bool foldsToAnother(int32_t code, std::string_view bytes) {
    if (code < 0x80 || (code >= 0x3041 && code <= 0x3096) || (code >= 0x4e00 && code <= 0x9fff)) return false;
    if ((code >= 0x3099 && code <= 0x309c) || code == 0xff9e || code == 0xff9f) return true;
    return foldForSearch(bytes) != bytes;
}

// Latin letters of either width, which a full-width query meets only as
// full-width small letters.
bool isLatinLetter(int32_t code, std::string_view) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= 0xff21 && code <= 0xff3a) || (code >= 0xff41 && code <= 0xff5a);
}

// The stretches of `line` around its characters that `matters` picks, each
// with one character more on either side, so that the n-grams a query
// makes across the stretch's ends are in it as well (Xapian asks for
// every n-gram of a query, not for their places); stretches that meet
// are one.
template <typename Picks>
std::vector<std::string_view> stretchesAround(std::string_view line, Picks matters) {
    std::vector<std::string_view> stretches;
    size_t begin = 0;     // of the stretch being made, when `open`
    size_t end = 0;       // of its last picked character and the one after it
    size_t previous = 0;  // where the character before this one began
    bool open = false;
    for (size_t at = 0; at < line.size();) {
        const Character character = characterAt(line, at);
        const size_t next = at + character.length;
        if (matters(character.code, line.substr(at, character.length))) {
            if (!open || previous > end) {
                if (open) stretches.push_back(line.substr(begin, end - begin));
                begin = at == 0 ? 0 : previous;
                open = true;
            }
            end = next < line.size() ? next + characterAt(line, next).length : next;
        }
        previous = at;
        at = next;
    }
    if (open) stretches.push_back(line.substr(begin, end - begin));
    return stretches;
}

}  // namespace

std::string indexedText(std::string_view readerText) {
    std::string forms;
    for (size_t start = 0; start < readerText.size();) {
        size_t end = readerText.find('\n', start);
        if (end == std::string_view::npos) end = readerText.size();
        const std::string_view line = readerText.substr(start, end - start);
        start = end + 1;
        // A reading, short: the whole line in every form.
        const std::string foldedLine = isKanaAlone(line) ? foldForSearch(line) : std::string();
        if (!foldedLine.empty()) {
            if (foldedLine != line) forms += foldedLine + '\n';
            std::string katakana = inKatakana(foldedLine);
            if (katakana != line) forms += katakana + '\n';
            continue;
        }
        for (const std::string_view stretch : stretchesAround(line, foldsToAnother)) {
            const std::string folded = foldForSearch(stretch);
            if (folded != asciiSmall(stretch)) forms += folded + '\n';
        }
        for (const std::string_view stretch : stretchesAround(line, isLatinLetter))
            forms += withWideLetters(foldForSearch(stretch)) + '\n';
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
