// An article's markup rendered for a reader; see article_markup.h.
#include "article_markup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "html_escape.h"
#include "page_frame.h"

namespace morn::all {

using namespace std::string_view_literals;

namespace {

// The longest tag recognised as one; a "<" with no ">" within reach is
// text, so a huge attribute costs no more than its own length.
constexpr size_t kMaxTagLength = 512;
// Elements open at once. Deeper tags are written as their text alone, so
// that damaged markup cannot build a page no browser will lay out.
constexpr size_t kMaxDepth = 48;
// The deepest section level the data numbers, and the deepest HTML heading.
constexpr int kMaxSectionLevel = 20;
constexpr int kDeepestHeading = 6;

enum class Kind : uint8_t {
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

struct NamedKind {
    std::string_view name;  // upper case
    Kind kind;
};

constexpr NamedKind kVocabulary[] = {
    {"!DOCTYPE", Kind::Skeleton},
    {"VORNX", Kind::Skeleton},
    {"HEAD", Kind::Skeleton},
    {"PARA", Kind::Para},
    {"BODY", Kind::Body},
    {"TITLE", Kind::Title},
    {"YOMI1", Kind::Reading},
    {"EUTITLE", Kind::EuropeanTitle},
    {"EURTITLE", Kind::EuropeanTitleAlt},
    {"JPNTITLE", Kind::JapaneseTitle},
    {"TOC", Kind::Contents},
    {"SBREAK", Kind::SectionBreak},
    {"BOLD", Kind::Bold},
    {"CR", Kind::LineBreak},
    {"RUBI", Kind::Ruby},
    {"RUB", Kind::RubyText},
    {"A", Kind::Reference},
    {"GAI", Kind::Gai},
    {"WORK", Kind::GaiNote},
    {"SPECIAL", Kind::Typeface},
    {"NO", Kind::Number},
    {"AUTHOR", Kind::Author},
    {"WORDS", Kind::Words},
    {"INDEX", Kind::IndexWord},
    {"UNIT", Kind::Unit},
    {"SNOTICE", Kind::NoticeStart},
    {"ENOTICE", Kind::NoticeEnd},
};

// The entries of kVocabulary by the first letter of their name, one bit
// each: a tag is compared with the two or three names that can be it.
constexpr std::array<uint32_t, 256> kVocabularyByFirst = [] {
    static_assert(std::size(kVocabulary) <= 32);
    std::array<uint32_t, 256> entries{};
    for (size_t index = 0; index < std::size(kVocabulary); ++index)
        entries[static_cast<uint8_t>(kVocabulary[index].name[0])] |= uint32_t{1} << index;
    return entries;
}();

struct Tag {
    size_t length = 0;  // of the whole tag, "<" to ">"; 0 when none starts here
    bool closing = false;
    std::string_view name;
    std::string_view text;  // the whole tag
    Kind kind = Kind::Unknown;
    int level = 0;            // of a section or a caption
    std::string_view number;  // of a section: its digits, or empty
};

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '>' || c == '/' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `name` is `upper` (written in upper case), ASCII letters
// compared without case; bytes of other characters compare as they are.
bool sameName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (size_t at = 0; at < name.size(); ++at) {
        char c = name[at];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[at]) return false;
    }
    return true;
}

// "Z1:0001:", "Z1:0001" or "Z1": a section of level 1..20 and its number.
bool readSectionName(std::string_view name, Tag& tag) {
    if (name.size() < 2 || (name[0] != 'Z' && name[0] != 'z')) return false;
    size_t at = 1;
    int level = 0;
    while (at < name.size() && isDigit(name[at]) && at < 3) level = level * 10 + (name[at++] - '0');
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
    tag.level = level;
    tag.number = name.substr(numberStart, numberEnd - numberStart);
    return true;
}

void classify(Tag& tag) {
    if (readSectionName(tag.name, tag)) {
        tag.kind = Kind::Section;
        return;
    }
    if (tag.name.size() == 4 && sameName(tag.name.substr(0, 3), "CAP") && tag.name[3] >= '1' &&
        tag.name[3] <= '3') {
        tag.kind = Kind::Caption;
        tag.level = tag.name[3] - '0';
        return;
    }
    const char first =
        tag.name[0] >= 'a' && tag.name[0] <= 'z' ? static_cast<char>(tag.name[0] - 'a' + 'A') : tag.name[0];
    for (uint32_t candidates = kVocabularyByFirst[static_cast<uint8_t>(first)]; candidates != 0;
         candidates &= candidates - 1) {
        const NamedKind& entry = kVocabulary[__builtin_ctz(candidates)];
        if (entry.name.size() == tag.name.size() && sameName(tag.name, entry.name)) {
            tag.kind = entry.kind;
            return;
        }
    }
}

// The tag that starts at text[at], which is "<".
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
    if (nameEnd == nameStart) return tag;  // "<>", "< x>": text
    tag.name = text.substr(nameStart, nameEnd - nameStart);
    tag.length = end + 1 - at;
    tag.text = text.substr(at, tag.length);
    classify(tag);
    return tag;
}

// The value of attribute `name` (NAME="value", NAME='value' or
// NAME=value), or empty.
std::string_view attribute(const Tag& tag, const char* name) {
    std::string_view text = tag.text.substr(0, tag.text.size() - 1);  // without ">"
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
                at = valueEnd + 1;
            } else {
                size_t valueStart = at;
                while (at < text.size() && !isSpace(text[at])) ++at;
                value = text.substr(valueStart, at - valueStart);
            }
        }
        if (!attributeName.empty() && sameName(attributeName, name)) return value;
        if (attributeName.empty() && value.empty()) ++at;
    }
    return {};
}

// The text split into runs of text, line breaks, the literal "\n" that
// marks a break, and tags. A "<" that starts no tag and a "\" that starts
// no "\n" are text.
struct Token {
    enum Type { Text, Newline, MarkedBreak, Markup } type;
    std::string_view text;
    Tag tag;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    bool next(Token& token) {
        if (at_ >= text_.size()) return false;
        char c = text_[at_];
        if (c == '\n') return take(token, Token::Newline, 1);
        if (c == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] == 'n')
            return take(token, Token::MarkedBreak, 2);
        if (c == '<') {
            Tag tag = readTag(text_, at_);
            if (tag.length != 0) {
                token.tag = tag;
                return take(token, Token::Markup, tag.length);
            }
        }
        // A run of text ends where markup, a line or a marked break may begin.
        size_t end = at_ + 1 + runWithout<'<', '\n', '\\'>(text_.data() + at_ + 1, text_.size() - at_ - 1);
        return take(token, Token::Text, end - at_);
    }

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

bool contains(std::string_view text, const char* part) { return text.find(part) != std::string_view::npos; }

// Where rendered HTML goes: the body, the contents, or one of the
// heading's parts, which are put together once the text has been read.
struct Sink {
    std::string html;
    bool breaks = true;      // whether line breaks are written as <br>
    bool afterBlock = true;  // nothing shown since the last block began: a break here adds nothing
    bool hasText = false;
};

// One of the heading's parts: its first element, raw tags apart so that
// the title can be trimmed between them.
struct HeadingPart {
    Sink inner;
    std::string open;
    std::string close;
    bool seen = false;
};

struct Open {
    Open(Kind kind, std::string_view closeHtml, Sink* outer, HeadingPart* part = nullptr)
        : kind(kind), closeHtml(closeHtml), outer(outer), part(part) {}

    Kind kind;
    std::string_view closeHtml;
    Sink* outer;        // where HTML went before it opened
    HeadingPart* part;  // when it is a heading's part
    size_t shownAtOpen = 0;
    std::string fill;  // shown when it closes having shown nothing (a reference's target)
    bool oneLine = false;
    bool link = false;
    bool block = false;
    bool contents = false;
};

// How a raw tag is framed: a "tag" span, and, for a page a full-text index
// takes in, the marks that keep it out of the index (html_writer.h). Made
// once per page with the tag's "&lt;" and "&gt;" in it, so that the tag is
// copied in three pieces.
struct RawTagFrame {
    explicit RawTagFrame(bool notIndexed) {
        if (notIndexed) open = kNotIndexedStart;
        open += "<span class=\"tag\">&lt;";
        close = "&gt;</span>";
        if (notIndexed) close += kNotIndexedEnd;
    }
    std::string open;   // up to and with the tag's "&lt;"
    std::string close;  // from its "&gt;" on
};

void appendRawTag(std::string& out, std::string_view raw, const RawTagFrame& frame) {
    const std::string_view open = frame.open;
    const std::string_view close = frame.close;
    // A tag holds no "<" or ">" but at its ends, and it stands in element
    // content, where quotes need no reference: nearly every one is copied
    // whole, in one piece.
    if (raw.size() >= 2 && raw.front() == '<' && raw.back() == '>') {
        const std::string_view inner = raw.substr(1, raw.size() - 2);
        if (runWithout<'&', '<', '>'>(inner.data(), inner.size()) == inner.size()) {
            const size_t at = out.size();
            out.resize(at + open.size() + inner.size() + close.size());
            char* next = out.data() + at;
            std::memcpy(next, open.data(), open.size());
            std::memcpy(next + open.size(), inner.data(), inner.size());
            std::memcpy(next + open.size() + inner.size(), close.data(), close.size());
            return;
        }
    }
    constexpr size_t kReference = 4;  // "&lt;", "&gt;"
    out += open.substr(0, open.size() - kReference);
    appendEscapedHtml(out, raw);
    out += close.substr(kReference);
}

class Renderer {
public:
    Renderer(std::string_view text, const ReferenceResolver& resolver, SourceMarkup source)
        : text_(text),
          resolver_(resolver),
          notIndexed_(source == SourceMarkup::kNotIndexed),
          frame_(notIndexed_) {
        body_.html.reserve(text.size() * 2 + 256);
        contents_.breaks = false;
        stack_.reserve(kMaxDepth);
    }

    RenderedArticle render(std::string_view fallbackTitle) {
        Tokenizer tokens(text_);
        Token token;
        while (tokens.next(token)) {
            switch (token.type) {
                case Token::Text:
                    show(token.text);
                    break;
                case Token::Newline:
                    newline();
                    break;
                case Token::MarkedBreak:
                    appendRawTag(out_->html, token.text, frame_);
                    lineBreak();
                    break;
                case Token::Markup:
                    if (token.tag.closing)
                        closingTag(token.tag);
                    else
                        openingTag(token.tag);
                    break;
            }
        }
        closeDownTo(0);
        return assemble(fallbackTitle);
    }

private:
    void show(std::string_view text) {
        if (text.empty()) return;
        appendEscapedHtml(out_->html, text);
        shown(*out_);
    }

    void shown(Sink& sink) {
        sink.afterBlock = false;
        sink.hasText = true;
        ++shownCount_;
        pendingBreak_ = false;
        if (inBody_) bodyHasText_ = true;
    }

    void rawTag(const Tag& tag) { appendRawTag(out_->html, tag.text, frame_); }

    void lineBreak() {
        if (out_->breaks && !out_->afterBlock) out_->html += "<br>"sv;
        pendingBreak_ = true;
    }

    void newline() {
        // Headings, captions and the heading's parts end with their line,
        // closed or not.
        for (size_t index = 0; index < stack_.size(); ++index) {
            if (stack_[index].oneLine) {
                closeDownTo(index);
                break;
            }
        }
        if (!pendingBreak_ && out_->breaks && !out_->afterBlock) out_->html += "<br>"sv;
        out_->html += '\n';
        pendingBreak_ = false;
    }

    bool room() const { return stack_.size() < kMaxDepth; }

    bool openOn(Kind kind) const {
        for (const Open& open : stack_)
            if (open.kind == kind) return true;
        return false;
    }

    bool linkOpen() const {
        for (const Open& open : stack_)
            if (open.link) return true;
        return false;
    }

    bool partOpen() const {
        for (const Open& open : stack_)
            if (open.part != nullptr) return true;
        return false;
    }

    // Writes `openHtml` and the raw tag, and pushes the element; at the
    // depth bound the raw tag alone.
    Open* push(const Tag& tag, Kind kind, std::string_view openHtml, std::string_view closeHtml) {
        if (!room()) {
            rawTag(tag);
            return nullptr;
        }
        out_->html += openHtml;
        rawTag(tag);
        stack_.push_back(Open{kind, closeHtml, out_});
        stack_.back().shownAtOpen = shownCount_;
        return &stack_.back();
    }

    // `block`: the style sheet shows it as a block, after which the line's
    // own break would only add an empty line.
    void pushSpan(const Tag& tag, Kind kind, std::string_view openHtml, bool oneLine = false,
                  bool block = false) {
        if (Open* open = push(tag, kind, openHtml, "</span>")) {
            open->oneLine = oneLine;
            open->block = block;
        }
    }

    void openingTag(const Tag& tag) {
        switch (tag.kind) {
            case Kind::Unknown:
                out_->html += "<span class=\"tag unknown\">"sv;
                appendEscapedHtml(out_->html, tag.text);
                out_->html += "</span>"sv;
                shown(*out_);
                return;
            case Kind::Skeleton:
                rawTag(tag);
                out_->afterBlock = true;
                return;
            case Kind::Para:
            case Kind::SectionBreak:
                rawTag(tag);
                return;
            case Kind::Body:
                // The body begins where the contents have surely ended.
                closeInnermost(Kind::Contents);
                rawTag(tag);
                inBody_ = true;
                bodyHasText_ = false;
                out_->afterBlock = true;
                return;
            case Kind::Title:
                return headingPart(tag, title_, "<strong class=\"title\">", "</strong>");
            case Kind::Reading:
                return headingPart(tag, reading_, "<span class=\"reading\">", "</span>");
            case Kind::EuropeanTitle:
                return headingPart(tag, europeanTitle_, "<span class=\"subtitle\">", "</span>");
            case Kind::EuropeanTitleAlt:
                return headingPart(tag, europeanTitleAlt_, "<span class=\"subtitle\">", "</span>");
            case Kind::JapaneseTitle:
                return headingPart(tag, japaneseTitle_, "<span class=\"subtitle\">", "</span>");
            case Kind::Contents:
                if (!room() || openOn(Kind::Contents)) return rawTag(tag);
                stack_.push_back(Open{Kind::Contents, "", out_});
                stack_.back().block = true;
                stack_.back().contents = true;
                out_ = &contents_;
                return rawTag(tag);
            case Kind::Section:
                return section(tag);
            case Kind::Bold:
                push(tag, Kind::Bold, "<strong>", "</strong>");
                return;
            case Kind::LineBreak:
                rawTag(tag);
                return lineBreak();
            case Kind::Ruby:
                push(tag, Kind::Ruby, "<ruby>", "</ruby>");
                return;
            case Kind::RubyText:
                // <rt> only straight inside <ruby>, where a browser keeps it.
                if (!stack_.empty() && stack_.back().kind == Kind::Ruby)
                    push(tag, Kind::RubyText, "<rt>", "</rt>");
                else
                    pushSpan(tag, Kind::RubyText, "<span class=\"rub\">");
                return;
            case Kind::Reference:
                return reference(tag);
            case Kind::Gai:
                return gai(tag);
            case Kind::GaiNote:
                return pushSpan(tag, Kind::GaiNote, "<span class=\"gai-note\">");
            case Kind::Typeface: {
                std::string_view face = attribute(tag, "FNAME");
                const char* openHtml = contains(face, "ゴシック") ? "<span class=\"typeface gothic\">"
                                       : contains(face, "明朝")   ? "<span class=\"typeface mincho\">"
                                                                  : "<span class=\"typeface\">";
                return pushSpan(tag, Kind::Typeface, openHtml);
            }
            case Kind::Caption: {
                static const char* const kCaptions[] = {"<span class=\"cap1\">", "<span class=\"cap2\">",
                                                        "<span class=\"cap3\">"};
                return pushSpan(tag, Kind::Caption, kCaptions[tag.level - 1], true, true);
            }
            case Kind::Number:
                return pushSpan(tag, Kind::Number, "<span class=\"number\">");
            case Kind::Author:
                return pushSpan(tag, Kind::Author, "<span class=\"author\">", false, true);
            case Kind::Words:
                return pushSpan(tag, Kind::Words, "<span class=\"words\">");
            case Kind::IndexWord:
                return pushSpan(tag, Kind::IndexWord, "<span class=\"index-word\">");
            case Kind::Unit:
                return pushSpan(tag, Kind::Unit, "<span class=\"unit\">");
            case Kind::NoticeStart:
                return pushSpan(tag, Kind::NoticeStart, "<span class=\"notice\">", false, true);
            case Kind::NoticeEnd:
                // ENotice ends what SNotice began.
                return close(tag, Kind::NoticeStart);
        }
    }

    void closingTag(const Tag& tag) {
        switch (tag.kind) {
            case Kind::Unknown:
                return openingTag(tag);  // shown the same way
            case Kind::Skeleton:
            case Kind::Body:
                rawTag(tag);
                if (tag.kind == Kind::Body) inBody_ = false;
                out_->afterBlock = true;
                return;
            case Kind::Para:
            case Kind::SectionBreak:
            case Kind::LineBreak:
            case Kind::Gai:
            case Kind::NoticeEnd:
                return rawTag(tag);
            default:
                return close(tag, tag.kind);
        }
    }

    // The first of each of the heading's parts goes to the heading; a later
    // one, or one inside another, is shown where it stands.
    void headingPart(const Tag& tag, HeadingPart& part, const char* inPlaceOpen, const char* inPlaceClose) {
        if (part.seen || partOpen() || !room()) {
            if (Open* open = push(tag, tag.kind, inPlaceOpen, inPlaceClose)) open->oneLine = true;
            return;
        }
        part.seen = true;
        appendRawTag(part.open, tag.text, frame_);
        stack_.push_back(Open{tag.kind, "", out_, &part});
        stack_.back().oneLine = true;
        stack_.back().block = true;
        out_ = &part.inner;
    }

    void section(const Tag& tag) {
        // Sections follow each other: a new one ends the one left open.
        closeInnermost(Kind::Section);
        if (!room()) return rawTag(tag);
        std::string id;
        if (!tag.number.empty()) {
            id += 'z';
            id += std::to_string(tag.level);
            id += '-';
            id += tag.number;  // digits only
        }
        std::string& html = out_->html;
        Open open{Kind::Section, "</span>", out_};
        open.oneLine = true;
        if (openOn(Kind::Contents) && !linkOpen()) {
            // An entry of the contents: a link to the section's heading.
            html += id.empty() ? "<span class=\"toc z" : "<a class=\"toc z";
            html += std::to_string(tag.level);
            if (!id.empty()) {
                html += "\" href=\"#"sv;
                html += id;
                open.closeHtml = "</a>";
                open.link = true;
            }
            html += "\">"sv;
            contentsHasEntries_ = true;
        } else if (out_ == &body_ && stack_.empty()) {
            static const char* const kCloses[] = {"</h2>", "</h3>", "</h4>", "</h5>", "</h6>"};
            int heading = std::min(tag.level + 1, kDeepestHeading);
            html += "<h"sv;
            html += static_cast<char>('0' + heading);
            appendId(html, id);
            html += '>';
            open.closeHtml = kCloses[heading - 2];
            open.block = true;
        } else {
            html += "<span class=\"section z"sv;
            html += std::to_string(tag.level);
            html += '"';
            appendId(html, id);
            html += '>';
            open.block = true;
        }
        rawTag(tag);
        open.shownAtOpen = shownCount_;
        stack_.push_back(std::move(open));
    }

    // A contents entry whose section the body lacks (contents and body are
    // not always made alike) stays as text rather than a link to nowhere.
    // No link stands inside an entry's link, so the next "</a>" closes it.
    void unlinkMissingSections(std::string& contents) const {
        static constexpr std::string_view kEntry = "<a class=\"toc z";
        static constexpr std::string_view kHref = "\" href=\"#";
        for (size_t at = contents.find(kEntry); at != std::string::npos; at = contents.find(kEntry, at + 1)) {
            size_t href = contents.find(kHref, at);
            size_t idEnd = href == std::string::npos ? href : contents.find('"', href + kHref.size());
            if (idEnd == std::string::npos) return;
            std::string id = contents.substr(href + kHref.size(), idEnd - href - kHref.size());
            if (usedIds_.count(id) != 0) continue;
            size_t close = contents.find("</a>", idEnd);
            if (close == std::string::npos) return;
            contents.replace(close, 4, "</span>");
            std::string level = contents.substr(at + kEntry.size(), href - at - kEntry.size());
            contents.replace(at, idEnd + 2 - at, "<span class=\"toc z" + level + "\">");
        }
    }

    // An id written once: a second section of the same number keeps no id.
    void appendId(std::string& html, const std::string& id) {
        if (id.empty() || !usedIds_.insert(id).second) return;
        html += " id=\""sv;
        html += id;
        html += '"';
    }

    void reference(const Tag& tag) {
        if (!room()) return rawTag(tag);
        std::string_view id = attribute(tag, "REFID");
        if (id.empty() || (inBody_ && !bodyHasText_ && !ownIdSeen_)) {
            // No target, or the article's own id: nothing to show of it.
            if (!id.empty()) ownIdSeen_ = true;
            push(tag, Kind::Reference, "", "");
            return;
        }
        ReferenceTarget target = resolver_.resolve(id);
        // The opening HTML goes straight to the page; there is room for the
        // element, as asked above.
        std::string& html = out_->html;
        std::string_view closeHtml = "</span>";
        bool link = false;
        std::string fill;
        if (!target.url.empty()) {
            ++resolved_;
            fill = std::move(target.title);
            if (linkOpen()) {
                html += "<span class=\"ref\">"sv;
            } else {
                html += "<a class=\"ref\" href=\""sv;
                appendEscapedHtml(html, target.url);
                html += "\">"sv;
                closeHtml = "</a>";
                link = true;
            }
        } else {
            ++unresolved_;
            fill = std::string(id);
            html += "<span class=\"ref unresolved\" title=\"no rescued article has id "sv;
            appendEscapedHtml(html, id);
            html += "\">"sv;
        }
        Open* open = push(tag, Kind::Reference, {}, closeHtml);
        open->link = link;
        open->fill = std::move(fill);
    }

    void gai(const Tag& tag) {
        std::string_view code = attribute(tag, "CODE");
        std::string& html = out_->html;
        html += "<span class=\"gai\" title=\"a character missing from the font"sv;
        if (!code.empty()) {
            html += ", code "sv;
            appendEscapedHtml(html, code);
        }
        html += "\">"sv;
        rawTag(tag);
        html += "〓"sv;
        appendEscapedHtml(html, code);
        html += "</span>"sv;
        shown(*out_);
    }

    // Closes the innermost open element of `kind`, and every element
    // opened inside it; a closing tag with no such element is shown as
    // markup alone. Sections and captions close whatever their level.
    void close(const Tag& tag, Kind kind) {
        for (size_t index = stack_.size(); index-- > 0;) {
            if (stack_[index].kind != kind) continue;
            closeDownTo(index + 1);
            closeTop(&tag);
            return;
        }
        rawTag(tag);
    }

    // Closes the innermost open element of `kind`, if any, with what was
    // opened inside it, for want of its closing tag.
    void closeInnermost(Kind kind) {
        for (size_t index = stack_.size(); index-- > 0;) {
            if (stack_[index].kind == kind) return closeDownTo(index);
        }
    }

    void closeDownTo(size_t depth) {
        while (stack_.size() > depth) closeTop(nullptr);
    }

    void closeTop(const Tag* tag) {
        Open& open = stack_.back();
        if (!open.fill.empty() && shownCount_ == open.shownAtOpen) show(open.fill);
        if (tag != nullptr) {
            if (open.part != nullptr)
                appendRawTag(open.part->close, tag->text, frame_);
            else
                rawTag(*tag);
        }
        out_->html += open.closeHtml;
        out_ = open.outer;
        if (open.block) out_->afterBlock = true;
        stack_.pop_back();
    }

    // Where the title's trailing "(reading)" begins when the reading is
    // shown beneath it, or 0: the reader sees it once, and the parentheses
    // and reading stay as source.
    size_t titleCut() const {
        const std::string& title = title_.inner.html;
        const std::string& reading = reading_.inner.html;
        if (!reading_.inner.hasText) return 0;
        for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"(", ")"}, {"（", "）"}}) {
            size_t suffix = open.size() + reading.size() + close.size();
            if (title.size() <= suffix) continue;
            size_t at = title.size() - suffix;
            if (title.compare(at, open.size(), open) == 0 &&
                title.compare(at + open.size(), reading.size(), reading) == 0 &&
                title.compare(title.size() - close.size(), close.size(), close) == 0) {
                if (at > 1 && title[at - 1] == ' ') --at;
                return at;
            }
        }
        return 0;
    }

    RenderedArticle assemble(std::string_view fallbackTitle) {
        if (contentsHasEntries_) {
            // Entries are written while the contents are open, where the
            // contents or a heading's part opened inside them put them.
            unlinkMissingSections(contents_.html);
            for (HeadingPart* part :
                 {&title_, &reading_, &europeanTitle_, &europeanTitleAlt_, &japaneseTitle_})
                unlinkMissingSections(part->inner.html);
        }
        std::string heading;
        size_t cut = titleCut();
        if (title_.inner.hasText || (fallbackTitle.empty() && title_.seen)) {
            heading += "<h1>" + title_.open;
            if (cut == 0) {
                heading += title_.inner.html;
            } else {
                heading.append(title_.inner.html, 0, cut);
                if (notIndexed_) heading += kNotIndexedStart;
                heading += "<span class=\"source\">"sv;
                heading.append(title_.inner.html, cut, std::string::npos);
                heading += "</span>"sv;
                if (notIndexed_) heading += kNotIndexedEnd;
            }
            heading += title_.close + "</h1>\n";
        } else if (!fallbackTitle.empty()) {
            heading += "<h1>" + title_.open + title_.inner.html + title_.close;
            appendEscapedHtml(heading, fallbackTitle);
            heading += "</h1>\n"sv;
        }
        auto appendPart = [&](const HeadingPart& part, const char* openHtml) {
            if (!part.seen) return;
            heading += openHtml;
            heading += part.open + part.inner.html + part.close + "</div>\n";
        };
        appendPart(reading_, "<div class=\"reading\">");
        appendPart(europeanTitle_, "<div class=\"subtitle\">");
        appendPart(europeanTitleAlt_, "<div class=\"subtitle\">");
        // The Japanese title mostly repeats the title: then it is source.
        const std::string& japanese = japaneseTitle_.inner.html;
        bool repeatsTitle =
            japanese == title_.inner.html ||
            (cut != 0 && title_.inner.html.compare(0, cut, japanese) == 0 && japanese.size() == cut);
        appendPart(japaneseTitle_, repeatsTitle ? "<div class=\"source\">" : "<div class=\"subtitle\">");

        RenderedArticle rendered;
        std::string& html = rendered.html;
        html.reserve(heading.size() + contents_.html.size() + body_.html.size() + 64);
        if (!heading.empty()) html += "<header class=\"heading\">\n" + heading + "</header>\n";
        if (contentsHasEntries_) {
            html += "<nav class=\"contents\">" + contents_.html + "</nav>";
        } else {
            html += contents_.html;
        }
        html += body_.html;
        rendered.referencesResolved = resolved_;
        rendered.referencesUnresolved = unresolved_;
        return rendered;
    }

    std::string_view text_;
    const ReferenceResolver& resolver_;
    bool notIndexed_;
    const RawTagFrame frame_;
    Sink body_;
    Sink contents_;
    HeadingPart title_, reading_, europeanTitle_, europeanTitleAlt_, japaneseTitle_;
    Sink* out_ = &body_;
    std::vector<Open> stack_;
    std::unordered_set<std::string> usedIds_;
    size_t shownCount_ = 0;
    size_t resolved_ = 0;
    size_t unresolved_ = 0;
    bool pendingBreak_ = false;  // a break was just written: the line's own adds none
    bool inBody_ = false;
    bool bodyHasText_ = false;
    bool ownIdSeen_ = false;
    bool contentsHasEntries_ = false;
};

}  // namespace

ArticleFacts readArticleFacts(std::string_view text) {
    ArticleFacts facts;
    enum { Before, Inside, Done } title = Before, reading = Before;
    bool inBody = false, bodyHasText = false, ownIdSeen = false;
    Tokenizer tokens(text);
    Token token;
    while (tokens.next(token)) {
        // Everything is known once the body's text has begun after the
        // heading: a long article is not read to its end for it.
        if (inBody && bodyHasText && title == Done && reading != Inside) break;
        if (token.type == Token::Newline) {
            // Like the page, the title and reading end with their line.
            if (title == Inside) title = Done;
            if (reading == Inside) reading = Done;
            continue;
        }
        if (token.type != Token::Markup) {
            if (title == Inside) facts.title += token.text;
            if (reading == Inside) facts.reading += token.text;
            if (inBody) bodyHasText = true;
            continue;
        }
        const Tag& tag = token.tag;
        if (tag.kind == Kind::Unknown || tag.kind == Kind::Gai) {
            if (inBody) bodyHasText = true;
        } else if (tag.kind == Kind::Title) {
            if (tag.closing && title == Inside) title = Done;
            if (!tag.closing && title == Before && reading != Inside) {
                title = Inside;
                std::string_view id = attribute(tag, "ID");
                if (!id.empty()) facts.anchors.emplace_back(id);
            }
        } else if (tag.kind == Kind::Reading) {
            if (tag.closing && reading == Inside) reading = Done;
            if (!tag.closing && reading == Before && title != Inside) reading = Inside;
        } else if (tag.kind == Kind::Body) {
            inBody = !tag.closing;
            bodyHasText = false;
        } else if (tag.kind == Kind::Reference && !tag.closing && inBody && !bodyHasText && !ownIdSeen) {
            std::string_view id = attribute(tag, "REFID");
            if (!id.empty()) {
                ownIdSeen = true;
                facts.anchors.emplace_back(id);
            }
        }
    }
    return facts;
}

std::string articleReaderText(std::string_view text) {
    std::string words;
    words.reserve(text.size());
    Tokenizer tokens(text);
    Token token;
    while (tokens.next(token)) {
        if (token.type == Token::Text) {
            words += token.text;
        } else if (token.type != Token::Markup || token.tag.kind == Kind::LineBreak) {
            if (!words.empty() && words.back() != '\n') words += '\n';
        }
    }
    return words;
}

RenderedArticle renderArticleForReader(std::string_view text, const ReferenceResolver& resolver,
                                       std::string_view fallbackTitle, SourceMarkup source) {
    return Renderer(text, resolver, source).render(fallbackTitle);
}

const char kArticleStyle[] =
    // The markup is there to be shown on demand, in place.
    ".tag,.source{display:none}"
    "#markup:checked~article .tag,#markup:checked~article .source{display:inline}"
    ".tag{color:#777;font-family:monospace;font-size:90%}"
    ".tag.unknown{display:inline}"
    ".heading .reading{margin:0;color:#555}"
    ".subtitle{color:#444;font-style:italic}"
    ".contents{margin:1em 0;padding:.25em 1em;border-left:3px solid #ccc}"
    ".contents a,.contents .toc{display:block}"
    ".contents .z2{padding-left:1em}.contents .z3{padding-left:2em}"
    ".contents .z4,.contents .z5,.contents .z6{padding-left:3em}"
    ".section{display:block;font-weight:bold}"
    ".title{font-size:120%}"
    ".gai{color:#a00;border:1px dotted #a00;padding:0 .1em}"
    ".gai-note{color:#555;font-size:90%}"
    ".ref.unresolved{color:#777;text-decoration:underline dotted}"
    ".gothic{font-family:sans-serif}.mincho{font-family:serif}"
    ".cap1,.cap2,.cap3{display:block;font-weight:bold;margin-top:.5em}"
    ".cap1{font-size:125%}.cap2{font-size:110%}"
    ".number{font-weight:bold}"
    ".author{display:block;text-align:right}"
    ".index-word{font-weight:bold}"
    ".notice{display:block;margin:.5em 0;padding:.25em .5em;border:1px solid #ccc}"
    "@media print{.tag:not(.unknown),.source{display:none!important}}";

}  // namespace morn::all
