// The vocabulary of the archives' markup: every tag name the articles use,
// the kind of tag it is, and the element a reader's page shows for it: one
// table, kVocabulary below, a line per name and a word on what each does.
// The renderer (article_markup.cpp) takes an element's HTML and layout from
// there, and works out by hand only what depends on where a tag stands or
// on its attributes. The table is here, in the header, so that the
// reader's lookup of every tag (findKnownTag) is compiled inline.
//
// Sections ("Z1:0001:") are no single name: markup_reader.h reads them by
// their form. A name that is neither is an unknown tag, shown as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morn::all::markup {

enum class TagKind : uint8_t {
    Unknown,
    Skeleton,  // DOCTYPE, VORNX, HEAD: nothing to show
    Para,
    Body,
    Title,
    Reading,
    EuropeanTitle,
    EuropeanTitleAlt,
    JapaneseTitle,
    Contents,
    Section,  // Zn:NNNN:
    SectionBreak,
    Bold,
    LineBreak,
    Ruby,
    RubyText,
    Reference,
    Gai,
    GaiNote,
    Typeface,
    Caption,  // CAP1..CAP3
    Number,
    Author,
    Words,
    IndexWord,
    Unit,
    NoticeStart,
    NoticeEnd,
};

// How an open element behaves on the page.
struct Layout {
    // Closed by the end of its line, whether its closing tag comes or not:
    // headings, captions, the heading's parts.
    bool endsWithLine = false;
    // Shown as a block by the style sheet: a line break right after it
    // would only add an empty line, so none is written.
    bool block = false;
};

// One name of the vocabulary, and the element it opens where that is
// always the same.
struct KnownTag {
    std::string_view name;  // upper case
    TagKind kind;
    // Empty for a tag that opens no element, or whose element the renderer
    // makes itself (the contents, a section, a reference).
    std::string_view openHtml = {};
    std::string_view closeHtml = {};
    Layout layout = {};
};

// Whether `name` is `upper` (written in upper case), ASCII letters
// compared without case; bytes of other characters compare as they are.
inline bool sameName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (size_t at = 0; at < name.size(); ++at) {
        char c = name[at];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[at]) return false;
    }
    return true;
}

inline constexpr Layout kEndsWithLine{.endsWithLine = true};
inline constexpr Layout kBlock{.block = true};
inline constexpr Layout kBlockLine{.endsWithLine = true, .block = true};

// The vocabulary, one line per name, with what each tag does.
inline constexpr KnownTag kVocabulary[] = {
    // The document's frame: its markup alone, and it begins a new block.
    {"!DOCTYPE", TagKind::Skeleton},
    {"VORNX", TagKind::Skeleton},
    {"HEAD", TagKind::Skeleton},
    // Paragraph and section-break marks: their markup alone.
    {"PARA", TagKind::Para},
    {"SBREAK", TagKind::SectionBreak},
    // The body: it ends the contents, and a reference that opens it is the
    // article's own id (markup_references.h).
    {"BODY", TagKind::Body},
    // The heading's parts: the first of each goes to the page's heading
    // (article_heading.h); a later one is this element where it stands.
    {"TITLE", TagKind::Title, "<strong class=\"title\">", "</strong>", kEndsWithLine},
    {"YOMI1", TagKind::Reading, "<span class=\"reading\">", "</span>", kEndsWithLine},
    {"EUTITLE", TagKind::EuropeanTitle, "<span class=\"subtitle\">", "</span>", kEndsWithLine},
    {"EURTITLE", TagKind::EuropeanTitleAlt, "<span class=\"subtitle\">", "</span>", kEndsWithLine},
    {"JPNTITLE", TagKind::JapaneseTitle, "<span class=\"subtitle\">", "</span>", kEndsWithLine},
    // The table of contents: written apart; the sections in it are links
    // to the body's (sections_and_contents.h).
    {"TOC", TagKind::Contents},
    {"BOLD", TagKind::Bold, "<strong>", "</strong>"},
    {"CR", TagKind::LineBreak},
    // Ruby: the reading over its characters. RUB's element is <rt> straight
    // inside <ruby>, this span elsewhere (character_markup.h).
    {"RUBI", TagKind::Ruby, "<ruby>", "</ruby>"},
    {"RUB", TagKind::RubyText, "<span class=\"rub\">", "</span>"},
    // A cross-reference to another article (markup_references.h).
    {"A", TagKind::Reference},
    // A character the font of the time lacked (character_markup.h), and the
    // note that describes it.
    {"GAI", TagKind::Gai},
    {"WORK", TagKind::GaiNote, "<span class=\"gai-note\">", "</span>"},
    // A typeface; gothic or mincho where its FNAME says so
    // (character_markup.h).
    {"SPECIAL", TagKind::Typeface, "<span class=\"typeface\">", "</span>"},
    {"CAP1", TagKind::Caption, "<span class=\"cap1\">", "</span>", kBlockLine},
    {"CAP2", TagKind::Caption, "<span class=\"cap2\">", "</span>", kBlockLine},
    {"CAP3", TagKind::Caption, "<span class=\"cap3\">", "</span>", kBlockLine},
    {"NO", TagKind::Number, "<span class=\"number\">", "</span>"},
    {"AUTHOR", TagKind::Author, "<span class=\"author\">", "</span>", kBlock},
    {"WORDS", TagKind::Words, "<span class=\"words\">", "</span>"},
    {"INDEX", TagKind::IndexWord, "<span class=\"index-word\">", "</span>"},
    {"UNIT", TagKind::Unit, "<span class=\"unit\">", "</span>"},
    // A notice: SNOTICE opens it, ENOTICE (not a closing tag) ends it.
    {"SNOTICE", TagKind::NoticeStart, "<span class=\"notice\">", "</span>", kBlock},
    {"ENOTICE", TagKind::NoticeEnd},
};

// The entries of kVocabulary by the first letter of their name, one bit
// each: a tag is compared with the few names that can be it.
inline constexpr std::array<uint32_t, 256> kVocabularyByFirst = [] {
    static_assert(std::size(kVocabulary) <= 32);
    std::array<uint32_t, 256> entries{};
    for (size_t index = 0; index < std::size(kVocabulary); ++index)
        entries[static_cast<uint8_t>(kVocabulary[index].name[0])] |= uint32_t{1} << index;
    return entries;
}();

// The entry of the vocabulary named `name` (not empty), ASCII letters
// compared without case; null for a name outside it.
inline const KnownTag* findKnownTag(std::string_view name) {
    const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    for (uint32_t candidates = kVocabularyByFirst[static_cast<uint8_t>(first)]; candidates != 0;
         candidates &= candidates - 1) {
        const KnownTag& entry = kVocabulary[__builtin_ctz(candidates)];
        if (entry.name.size() == name.size() && sameName(name, entry.name)) return &entry;
    }
    return nullptr;
}

}  // namespace morn::all::markup
