// An article's markup rendered for a reader; see article_markup.h. This is
// the renderer's one pass over the text: each token goes to the piece that
// deals with it. The pieces, each in files of its own:
// - markup_reader.h: the text split into text, line breaks and tags;
// - markup_vocabulary.h: the known tags, and the element each opens;
// - rendered_html.h: the HTML written, and the elements open in it;
// - article_heading.h: the title and the parts beneath it;
// - sections_and_contents.h: section headings and the table of contents;
// - markup_references.h: cross-references;
// - character_markup.h: ruby, typefaces and missing characters.
// readArticleFacts and articleReaderText, which render nothing, are in
// article_facts.cpp.
#include "article_markup.h"

#include "article_heading.h"
#include "character_markup.h"
#include "markup_reader.h"
#include "markup_references.h"
#include "rendered_html.h"
#include "sections_and_contents.h"

namespace morn::all {

namespace {

using namespace markup;

class Renderer {
public:
    Renderer(std::string_view text, const ReferenceResolver& resolver, SourceMarkup source,
             const GaijiTable* gaiji, const InterfaceLabels& labels)
        : tokens_(text),
          source_(source),
          gaiji_(gaiji),
          html_(source, text.size(), labels),
          references_(resolver) {}

    RenderedArticle render(std::string_view fallbackTitle) {
        Token token;
        while (tokens_.next(token)) {
            switch (token.type) {
                case Token::Text:
                    html_.show(token.text);
                    break;
                case Token::Newline:
                    html_.newline();
                    break;
                case Token::MarkedBreak:
                    html_.rawMarkup(token.text);
                    html_.lineBreak();
                    break;
                case Token::Markup:
                    if (token.tag.closing)
                        closingTag(token.tag);
                    else
                        openingTag(token.tag);
                    break;
            }
        }
        html_.closeAll();
        return assemble(fallbackTitle);
    }

private:
    void openingTag(const Tag& tag) {
        switch (tag.kind) {
            case TagKind::Unknown:
                return html_.unknownTag(tag);
            case TagKind::Skeleton:
                html_.rawTag(tag);
                html_.out().afterBlock = true;
                return;
            case TagKind::Para:
            case TagKind::SectionBreak:
                return html_.rawTag(tag);
            case TagKind::Body:
                return openBody(tag);
            case TagKind::Title:
            case TagKind::Reading:
            case TagKind::EuropeanTitle:
            case TagKind::EuropeanTitleAlt:
            case TagKind::JapaneseTitle:
                return heading_.open(tag, html_);
            case TagKind::Contents:
                return sections_.openContents(tag, html_);
            case TagKind::Section:
                return sections_.openSection(tag, html_);
            case TagKind::LineBreak:
                html_.rawTag(tag);
                return html_.lineBreak();
            case TagKind::RubyText:
                return openRubyText(tag, html_);
            case TagKind::Reference:
                return references_.open(tag, html_, atBodyStart());
            case TagKind::Gai:
                return missingCharacter(tag);
            case TagKind::Typeface:
                return openTypeface(tag, html_);
            case TagKind::NoticeEnd:
                // ENotice ends what SNotice began.
                return html_.close(tag, TagKind::NoticeStart);
            case TagKind::Bold:
            case TagKind::Ruby:
            case TagKind::GaiNote:
            case TagKind::Caption:
            case TagKind::Number:
            case TagKind::Author:
            case TagKind::Words:
            case TagKind::IndexWord:
            case TagKind::Unit:
            case TagKind::NoticeStart:
                // The element of the vocabulary, wherever the tag stands.
                html_.pushKnown(tag);
                return;
        }
    }

    // A character the font lacked: the gaiji table's text where it maps the
    // code and the text export put that text after the tag, else "〓".
    void missingCharacter(const Tag& tag) {
        const std::string* mapped = gaiji_ != nullptr ? gaiji_->find(attribute(tag, "CODE")) : nullptr;
        if (mapped != nullptr && !tokens_.rest().starts_with(*mapped)) mapped = nullptr;
        writeMissingCharacter(tag, html_, mapped != nullptr ? std::string_view(*mapped) : std::string_view());
        if (mapped != nullptr) tokens_.skip(mapped->size());
    }

    void openBody(const Tag& tag) {
        // The body begins where the contents have surely ended.
        html_.closeInnermost(TagKind::Contents);
        html_.rawTag(tag);
        inBody_ = true;
        shownAtBody_ = html_.shownCount();
        html_.out().afterBlock = true;
    }

    void closingTag(const Tag& tag) {
        switch (tag.kind) {
            case TagKind::Unknown:
                return html_.unknownTag(tag);
            case TagKind::Skeleton:
            case TagKind::Body:
                html_.rawTag(tag);
                if (tag.kind == TagKind::Body) inBody_ = false;
                html_.out().afterBlock = true;
                return;
            case TagKind::Para:
            case TagKind::SectionBreak:
            case TagKind::LineBreak:
            case TagKind::Gai:
            case TagKind::NoticeEnd:
                return html_.rawTag(tag);
            default:
                return html_.close(tag, tag.kind);
        }
    }

    // Nothing shown since the body began: a reference here is the
    // article's own id.
    bool atBodyStart() const { return inBody_ && html_.shownCount() == shownAtBody_; }

    RenderedArticle assemble(std::string_view fallbackTitle) {
        if (sections_.hasEntries()) {
            // Entries are written while the contents are open, where the
            // contents or a heading's part opened inside them put them.
            for (HeadingPart* part : heading_.parts()) sections_.unlinkMissingSections(part->inner.html);
        }
        std::string heading = heading_.write(fallbackTitle, source_);
        RenderedArticle rendered;
        std::string& html = rendered.html;
        html.reserve(heading.size() + sections_.contentsHtml().size() + html_.body().html.size() + 64);
        html += heading;
        sections_.writeContents(html);
        html += html_.body().html;
        rendered.referencesResolved = references_.resolved();
        rendered.referencesUnresolved = references_.unresolved().size();
        rendered.unresolved = std::move(references_.unresolved());
        return rendered;
    }

    MarkupReader tokens_;
    SourceMarkup source_;
    const GaijiTable* gaiji_;
    RenderedHtml html_;
    ArticleHeading heading_;
    SectionsAndContents sections_;
    References references_;
    bool inBody_ = false;
    size_t shownAtBody_ = 0;  // the shown count when the body began
};

}  // namespace

RenderedArticle renderArticleForReader(std::string_view text, const ReferenceResolver& resolver,
                                       std::string_view fallbackTitle, SourceMarkup source,
                                       const GaijiTable* gaiji, const InterfaceLabels& labels) {
    return Renderer(text, resolver, source, gaiji, labels).render(fallbackTitle);
}

const char kArticleStyle[] =
    // The markup is there to be shown on demand, in place.
    ".tag,.source{display:none}"
    "#markup:checked~article .tag,#markup:checked~article .source{display:inline}"
    ".tag{color:#777;font-family:monospace;font-size:90%}"
    ".tag.unknown{display:inline}"
    ".heading .reading{margin:0;color:#555}"
    // No italic: a browser slants Japanese, which has none, into a fake one.
    ".subtitle{color:#444}"
    ".contents{margin:1em 0;padding:.25em 1em;border-left:3px solid #ccc}"
    ".contents a,.contents .toc{display:block}"
    ".contents .z2{padding-left:1em}.contents .z3{padding-left:2em}"
    ".contents .z4,.contents .z5,.contents .z6{padding-left:3em}"
    ".section{display:block;font-weight:bold}"
    ".title{font-size:120%}"
    // A missing character is a mark among the words, not an alarm; one the
    // reader's table gives is the character, a dotted line telling it apart.
    ".gai{color:#777}.gai.mapped{color:inherit;text-decoration:underline dotted #999}"
    ".gai-note{color:#555;font-size:90%}"
    // A reference that leads nowhere is no link: marked text, and its note
    // in words.
    ".ref.unresolved{background:#f3f3f3;border-radius:.2em;padding:0 .1em}"
    ".ref-note{color:#666;font-size:90%}"
    "#markup:checked~article .added{display:none}"
    ".gothic{font-family:sans-serif}.mincho{font-family:serif}"
    ".cap1,.cap2,.cap3{display:block;font-weight:bold;margin-top:.5em}"
    ".cap1{font-size:125%}.cap2{font-size:110%}"
    ".number{font-weight:bold}"
    ".author{display:block;text-align:right}"
    ".index-word{font-weight:bold}"
    // A headword, its index reading and its number, one after another as
    // the skeleton's style sets them, apart as in a dictionary.
    ".words+.index-word,.words+.number,.index-word+.number{margin-left:.75em}"
    ".words+.index-word{font-weight:normal;color:#555}"
    ".words+.number,.index-word+.number{font-weight:normal;color:#777;font-size:90%}"
    ".notice{display:block;margin:.5em 0;padding:.25em .5em;border:1px solid #ccc}"
    "@media print{.tag:not(.unknown),.source{display:none!important}}";

}  // namespace morn::all
