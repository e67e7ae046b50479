// Element names to file-system names; see names.h.
#include "names.h"

#include <cstdint>
#include <iterator>

namespace morn {

namespace {

// Picks the shortest form by range and checks nothing else, so callers must pass no surrogate and
// nothing above 0x10FFFF. U+00E9 takes the two-byte branch and gives C3 A9.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | codePoint >> 18));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// "." and ".." would name the directory itself or its parent.
std::string keepInsideTree(std::string name) {
    // Only the whole name counts, so callers apply this last: a stream "x.." that loses its first
    // character becomes ".." and only then "_..".
    if (name == "." || name == "..") return "_" + name;
    return name;
}

// Covers first, first + stride and so on up to last; each of these characters is moved by delta.
struct UpperCaseRun {
    char16_t first;
    char16_t last;
    int32_t delta;
    uint8_t stride;
};

// Must be sorted by first, because upperCase searches by halving and then looks at a single run.
constexpr UpperCaseRun kUpperCaseRuns[] = {
#include "upper_case_table.inc"
};

char32_t upperCase(char32_t character) {
    if (character < 0x80) return character >= 'a' && character <= 'z' ? character - 0x20 : character;
    if (character > 0xFFFF) return character;
    // The last run that starts at or before the character.
    size_t low = 0;
    // Runs before low start at or before the character, runs from high on start after it; the loop
    // ends when the two meet.
    size_t high = std::size(kUpperCaseRuns);
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (kUpperCaseRuns[middle].first <= character) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // No run starts early enough, and low - 1 would wrap around.
    if (low == 0) return character;
    const UpperCaseRun& run = kUpperCaseRuns[low - 1];
    // With first 0x101 and stride 2, 0x103 lies two past the start and is mapped, while 0x102 lies
    // one past and stays.
    if (character > run.last || (character - run.first) % run.stride != 0) return character;
    return static_cast<char32_t>(static_cast<int32_t>(character) + run.delta);
}

// The code point of a well-formed UTF-8 sequence at `text[at]`, with its
// length; length 0 for a byte that starts none.
char32_t decodeUtf8(std::string_view text, size_t at, size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    length = 0;
    // C0 and C1 could only start overlong forms, F5 and above would exceed U+10FFFF, and 80 to BF
    // are continuation bytes; all of these count 0.
    size_t count = lead < 0x80                   ? 1
                   : lead >= 0xC2 && lead < 0xE0 ? 2
                   : lead >= 0xE0 && lead < 0xF0 ? 3
                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                 : 0;
    if (count == 0 || at + count > text.size()) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    char32_t code = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t i = 1; i < count; i++) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Indexed by sequence length, to refuse overlong forms: E0 80 AF decodes to 0x2F, below the
    // 0x800 that three bytes need.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    length = count;
    return code;
}

// Does not validate, so it fits only the first byte of a sequence known to be well formed, such as
// the output of utf16ToUtf8.
size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Enough for any input: a single unit takes at most three bytes, and a surrogate pair takes
    // four for its two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); i++) {
        char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + (static_cast<char32_t>(unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            i++;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string storageDirectoryName(std::u16string_view name) {
    std::string converted = utf16ToUtf8(name);
    // Going byte by byte is enough, since every byte of a multi-byte sequence is 0x80 or higher
    // and cannot equal "/".
    for (char& byte : converted)
        if (byte == '/') byte = '_';
    return keepInsideTree(std::move(converted));
}

std::string streamFileName(std::u16string_view name, bool skipFirstCharacter) {
    std::string converted = utf16ToUtf8(name);
    size_t start = 0;
    if (skipFirstCharacter && !converted.empty())
        start = utf8SequenceLength(static_cast<unsigned char>(converted[0]));
    std::string fileName;
    // The subtraction cannot wrap, because the converted text holds its first character whole.
    fileName.reserve(converted.size() - start);
    for (size_t i = start; i < converted.size(); i++) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and get taken for
        // control bytes.
        unsigned char byte = static_cast<unsigned char>(converted[i]);
        fileName.push_back(byte < 0x20 || byte == '/' ? '_' : static_cast<char>(byte));
    }
    return keepInsideTree(std::move(fileName));
}

std::string nameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        size_t length;
        const char32_t code = decodeUtf8(name, i, length);
        // Copies one malformed byte and tries again at the next, so a valid sequence after it is
        // still put in upper case.
        if (length == 0) {
            key.push_back(name[i++]);
            continue;
        }
        appendUtf8(key, upperCase(code));
        i += length;
    }
    return key;
}

std::string_view pathBaseName(std::string_view path) {
    size_t slash = path.rfind('/');
    // A path ending in "/" gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string rootDirectoryName(std::string_view inputPath) {
    std::string_view base = pathBaseName(inputPath);
    size_t dot = base.rfind('.');
    // "disc.tar.gz" becomes "disc.tar", and ".iso" becomes empty. The dot is sought in the base
    // name only, so dots in parent directories do not cut the path.
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    return keepInsideTree(std::string(base));
}

}  // namespace morn
