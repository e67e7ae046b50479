// The order of a Japanese dictionary; see reading_order.h.
#include "reading_order.h"

#include <array>
#include <cstdint>
#include <vector>

#include "utf8.h"

namespace morn::all {

namespace {

// The sounds in dictionary order; a kana's weight is its place here plus
// one, so that weight 0 is free to end the first pass of a key.
constexpr std::u32string_view kGojuon =
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん";

// Everything that is not kana starts with this byte, above every kana
// weight, and carries its code point in the next three bytes.
constexpr uint8_t kOtherMark = 0xF0;

// A byte that is not part of UTF-8 stands for itself above all of Unicode;
// appendUtf8 writes it as U+FFFD, as any value past U+10FFFF.
constexpr char32_t kStrayByteBase = 0x110000;

constexpr char32_t kFirstHiragana = 0x3041;
constexpr char32_t kLastHiragana = 0x3096;

struct KanaSound {
    uint8_t weight = 0;   // 0: not a kana
    uint8_t voicing = 0;  // 0 plain, 1 voiced (゛), 2 semi-voiced (゜)
    uint8_t small = 0;
};

constexpr uint8_t weightOf(char32_t kana) {
    for (size_t at = 0; at < kGojuon.size(); ++at)
        if (kGojuon[at] == kana) return static_cast<uint8_t>(at + 1);
    return 0;
}

// Every hiragana by its sound. Voiced forms follow their plain form in the
// block (か が, は ば ぱ), which is how the table finds them.
constexpr std::array<KanaSound, kLastHiragana - kFirstHiragana + 1> makeHiraganaSounds() {
    std::array<KanaSound, kLastHiragana - kFirstHiragana + 1> sounds{};
    auto at = [&](char32_t kana) -> KanaSound& { return sounds[kana - kFirstHiragana]; };
    for (char32_t kana : kGojuon) at(kana) = {weightOf(kana), 0, 0};
    for (char32_t kana : std::u32string_view(U"かきくけこさしすせそたちつてと"))
        at(kana + 1) = {weightOf(kana), 1, 0};
    for (char32_t kana : std::u32string_view(U"はひふへほ")) {
        at(kana + 1) = {weightOf(kana), 1, 0};
        at(kana + 2) = {weightOf(kana), 2, 0};
    }
    at(U'ゔ') = {weightOf(U'う'), 1, 0};
    at(U'ゐ') = {weightOf(U'い'), 0, 0};
    at(U'ゑ') = {weightOf(U'え'), 0, 0};
    constexpr std::u32string_view small = U"ぁぃぅぇぉっゃゅょゎゕゖ";
    constexpr std::u32string_view large = U"あいうえおつやゆよわかけ";
    for (size_t index = 0; index < small.size(); ++index) at(small[index]) = {weightOf(large[index]), 0, 1};
    return sounds;
}

constexpr auto kHiraganaSounds = makeHiraganaSounds();

// Half-width katakana U+FF66..U+FF9D as their full-width forms.
constexpr std::u32string_view kHalfWidthKatakana =
    U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリ"
    U"ルレロワン";

struct Decoded {
    char32_t codePoint;
    size_t length;
};

// One character of `text` at `at`; a byte that does not start a whole,
// shortest UTF-8 sequence is a character of its own.
Decoded decodeUtf8(std::string_view text, size_t at) {
    const Utf8Character character = utf8CharacterAt(text, at);
    return {character.whole ? character.codePoint : kStrayByteBase + character.codePoint, character.length};
}

bool isLongVowelMark(char32_t c) { return c == U'ー' || c == U'～' || c == U'〜' || c == 0xFF70; }
bool isVoicingMark(char32_t c) { return c == 0x3099 || c == 0x309B || c == 0xFF9E; }
bool isSemiVoicingMark(char32_t c) { return c == 0x309A || c == 0x309C || c == 0xFF9F; }

// Katakana and half-width katakana as hiragana; other characters as they are.
char32_t foldToHiragana(char32_t c) {
    if (c >= 0xFF66 && c <= 0xFF9D) c = kHalfWidthKatakana[c - 0xFF66];
    if (c >= 0x30A1 && c <= 0x30F6) return c - 0x60;
    if (c == U'ヽ' || c == U'ヾ') return c - 0x60;  // ゝ ゞ
    return c;
}

// Full-width Latin, digits and signs as ASCII, the ideographic space as a
// space, capitals as small letters.
char32_t foldOther(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = U' ';
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    return c;
}

// The weight of the vowel a kana ends in; 0 for ん, which has none.
uint8_t vowelWeightOf(uint8_t weight) {
    constexpr uint8_t kYa = weightOf(U'や'), kRa = weightOf(U'ら'), kWa = weightOf(U'わ');
    if (weight == 0 || weight == weightOf(U'ん')) return 0;
    if (weight < kYa) return static_cast<uint8_t>((weight - 1) % 5 + 1);
    if (weight < kRa) return std::array<uint8_t, 3>{1, 3, 5}[weight - kYa];  // や ゆ よ
    if (weight < kWa) return static_cast<uint8_t>((weight - kRa) % 5 + 1);
    return weight == kWa ? 1 : 5;  // わ, を
}

// What opens a reading without being read: punctuation, symbols, spaces,
// controls, and marks that lean on a kana before them.
bool isPassedOverAtStart(char32_t c) {
    if (c < 0x80) return !((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'));
    if (c < 0xC0) return true;
    if (c >= 0x2000 && c <= 0x206F) return true;                      // general punctuation
    if (c >= 0x2190 && c <= 0x21FF) return true;                      // arrows
    if (c >= 0x25A0 && c <= 0x27BF) return true;                      // shapes, symbols, dingbats
    if (c >= 0x3000 && c <= 0x303F) return c < 0x3005 || c > 0x3007;  // but 々 〆 〇
    if (c >= 0x3099 && c <= 0x309E) return true;                      // voicing and iteration marks
    if (c == U'・' || c == U'ー' || c == U'ヽ' || c == U'ヾ') return true;
    if (c >= 0xFF61 && c <= 0xFF65) return true;  // half-width punctuation
    if (c == 0xFF70 || c == 0xFF9E || c == 0xFF9F || c == 0xFEFF) return true;
    return false;
}

struct Unit {
    KanaSound sound;     // weight 0: not a kana
    char32_t codePoint;  // folded, when not a kana
};

void readUnits(std::string_view reading, std::vector<Unit>& units) {
    units.clear();
    bool afterKana = false;
    for (size_t at = 0; at < reading.size();) {
        Decoded decoded = decodeUtf8(reading, at);
        at += decoded.length;
        char32_t c = foldToHiragana(decoded.codePoint);
        if (c >= kFirstHiragana && c <= kLastHiragana) {
            units.push_back({kHiraganaSounds[c - kFirstHiragana], 0});
            afterKana = true;
            continue;
        }
        if (c >= 0x30F7 && c <= 0x30FA) {  // ヷ ヸ ヹ ヺ: わ ゐ ゑ を voiced
            units.push_back({{weightOf(U"わいえを"[c - 0x30F7]), 1, 0}, 0});
            afterKana = true;
            continue;
        }
        if (afterKana) {
            KanaSound& before = units.back().sound;
            if (isVoicingMark(c) || isSemiVoicingMark(c)) {
                before.voicing = isVoicingMark(c) ? 1 : 2;
                continue;
            }
            if (c == U'ゝ' || c == U'ゞ') {
                units.push_back({{before.weight, static_cast<uint8_t>(c == U'ゞ' ? 1 : 0), 0}, 0});
                continue;
            }
            uint8_t vowel = vowelWeightOf(before.weight);
            if (isLongVowelMark(c) && vowel != 0) {
                units.push_back({{vowel, 0, 0}, 0});
                continue;
            }
        }
        units.push_back({{}, foldOther(c)});
        afterKana = false;
    }
}

// The kana a voicing mark makes of `kana` (か and ゛ as が, は and ゜ as ぱ),
// or 0 when it has no such form.
char32_t voicedForm(char32_t kana, bool semiVoiced) {
    constexpr std::u32string_view voiceable = U"かきくけこさしすせそたちつてとはひふへほ";
    constexpr std::u32string_view semiVoiceable = U"はひふへほ";
    if (semiVoiced) return semiVoiceable.find(kana) != std::u32string_view::npos ? kana + 2 : 0;
    if (kana == U'う') return U'ゔ';
    return voiceable.find(kana) != std::u32string_view::npos ? kana + 1 : 0;
}

bool isKanaByte(uint8_t byte) { return byte >= 1 && byte <= kGojuon.size(); }

}  // namespace

std::string readingOf(std::string_view title, std::string_view yomi) {
    if (!yomi.empty()) return std::string(yomi);
    for (size_t at = 0; at < title.size();) {
        Decoded decoded = decodeUtf8(title, at);
        at += decoded.length;
        if (decoded.codePoint != U'(' && decoded.codePoint != U'（') continue;
        size_t start = at;
        bool allKana = true;
        while (at < title.size()) {
            Decoded inner = decodeUtf8(title, at);
            if (inner.codePoint == U')' || inner.codePoint == U'）') {
                if (allKana && at > start) return std::string(title.substr(start, at - start));
                break;
            }
            char32_t c = inner.codePoint;
            allKana = allKana && ((c >= 0x3041 && c <= 0x309E) || (c >= 0x30A1 && c <= 0x30FE) ||
                                  (c >= 0xFF66 && c <= 0xFF9F) || c == U'～' || c == U'〜');
            at += inner.length;
        }
    }
    return std::string(title);
}

std::string foldForSearch(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    char32_t last = 0;  // the last character appended, when it is a kana
    for (size_t at = 0; at < text.size();) {
        Decoded decoded = decodeUtf8(text, at);
        if (decoded.codePoint >= kStrayByteBase) {
            folded += text[at];
            at += decoded.length;
            last = 0;
            continue;
        }
        at += decoded.length;
        char32_t c = foldToHiragana(decoded.codePoint);
        if (last != 0 && (isVoicingMark(c) || isSemiVoicingMark(c))) {
            if (char32_t voiced = voicedForm(last, isSemiVoicingMark(c))) {
                // Both forms of a kana are three bytes in UTF-8.
                folded.resize(folded.size() - 3);
                appendUtf8(folded, voiced);
                last = 0;
                continue;
            }
        }
        c = foldOther(c);
        appendUtf8(folded, c);
        last = c >= kFirstHiragana && c <= kLastHiragana ? c : 0;
    }
    return folded;
}

std::string_view withoutTrailingReading(std::string_view title, std::string_view reading) {
    for (const auto& [open, close] :
         {std::pair<std::string_view, std::string_view>{"(", ")"}, {"（", "）"}}) {
        const std::string tail = std::string(open) + std::string(reading) + std::string(close);
        if (title.size() > tail.size() && title.ends_with(tail))
            return title.substr(0, title.size() - tail.size());
    }
    return title;
}

std::string collationKey(std::string_view reading) {
    // An index makes a key for every article: the characters' room is reused.
    thread_local std::vector<Unit> units;
    readUnits(reading, units);
    size_t first = 0;
    while (first < units.size() && units[first].sound.weight == 0 &&
           isPassedOverAtStart(units[first].codePoint))
        ++first;
    // A reading of nothing but punctuation is still filed, among the others.
    if (first == units.size()) first = 0;

    std::string key;
    key.reserve((units.size() - first) * 3 + 2);
    for (size_t at = first; at < units.size(); ++at) {
        const Unit& unit = units[at];
        if (unit.sound.weight != 0) {
            key += static_cast<char>(unit.sound.weight);
        } else {
            key += static_cast<char>(kOtherMark);
            key += static_cast<char>(unit.codePoint >> 16 & 0xFF);
            key += static_cast<char>(unit.codePoint >> 8 & 0xFF);
            key += static_cast<char>(unit.codePoint & 0xFF);
        }
    }
    if (units.empty()) return key;
    // Both later passes have one byte per character, so they line up
    // whenever the first pass was equal.
    key += '\0';
    for (size_t at = first; at < units.size(); ++at) key += static_cast<char>(1 + units[at].sound.voicing);
    key += '\0';
    for (size_t at = first; at < units.size(); ++at) key += static_cast<char>(1 + units[at].sound.small);
    return key;
}

int kanaRowOfKey(std::string_view key) {
    if (key.empty() || !isKanaByte(static_cast<uint8_t>(key[0]))) return kOtherRow;
    int weight = static_cast<uint8_t>(key[0]);
    if (weight < weightOf(U'や')) return (weight - 1) / 5;
    if (weight < weightOf(U'ら')) return 7;
    if (weight < weightOf(U'わ')) return 8;
    return 9;
}

int kanaRow(std::string_view reading) { return kanaRowOfKey(collationKey(reading)); }

std::string headLetterOfKey(std::string_view key) { return leadingLettersOfKey(key, 1); }

std::string leadingLettersOfKey(std::string_view key, size_t count) {
    std::string letters;
    // The first pass, up to the 0 that ends it: a byte per kana, four for
    // anything else (whose code point may hold a 0).
    for (size_t at = 0; count > 0 && at < key.size(); --count) {
        uint8_t lead = static_cast<uint8_t>(key[at]);
        if (isKanaByte(lead)) {
            appendUtf8(letters, kGojuon[lead - 1]);
            at += 1;
        } else if (lead == kOtherMark && at + 4 <= key.size()) {
            appendUtf8(letters, static_cast<char32_t>(static_cast<uint8_t>(key[at + 1])) << 16 |
                                    static_cast<char32_t>(static_cast<uint8_t>(key[at + 2])) << 8 |
                                    static_cast<uint8_t>(key[at + 3]));
            at += 4;
        } else {
            break;
        }
    }
    return letters;
}

}  // namespace morn::all
