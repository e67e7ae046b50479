// What is read of an article without rendering it (article_markup.h): its
// facts for the index and the cross-references, and the reader's text of
// it for a full-text index. Both read the markup as the renderer does
// (markup_reader.h), so that they agree with the page on what a title,
// a line or an own id is.
#include <string>

#include "article_markup.h"
#include "markup_reader.h"

namespace morn::all {

using markup::MarkupReader;
using markup::TagKind;
using markup::Token;

ArticleFacts readArticleFacts(std::string_view text) {
    ArticleFacts facts;
    enum { Before, Inside, Done } title = Before, reading = Before;
    bool inBody = false, bodyHasText = false, ownIdSeen = false;
    MarkupReader tokens(text);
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
        const markup::Tag& tag = token.tag;
        if (tag.kind == TagKind::Unknown || tag.kind == TagKind::Gai) {
            if (inBody) bodyHasText = true;
        } else if (tag.kind == TagKind::Title) {
            if (tag.closing && title == Inside) title = Done;
            if (!tag.closing && title == Before && reading != Inside) {
                title = Inside;
                std::string_view id = markup::attribute(tag, "ID");
                if (!id.empty()) facts.anchors.emplace_back(id);
            }
        } else if (tag.kind == TagKind::Reading) {
            if (tag.closing && reading == Inside) reading = Done;
            if (!tag.closing && reading == Before && title != Inside) reading = Inside;
        } else if (tag.kind == TagKind::Body) {
            inBody = !tag.closing;
            bodyHasText = false;
        } else if (tag.kind == TagKind::Reference && !tag.closing && inBody && !bodyHasText && !ownIdSeen) {
            std::string_view id = markup::attribute(tag, "REFID");
            if (!id.empty()) {
                ownIdSeen = true;
                facts.anchors.emplace_back(id);
            }
        }
    }
    return facts;
}

namespace {

// A headword, its index reading or its number: the skeleton's style sets
// them one straight after another, which are words apart.
bool isHeadwordPart(TagKind kind) {
    return kind == TagKind::Words || kind == TagKind::IndexWord || kind == TagKind::Number;
}

}  // namespace

std::string articleReaderText(std::string_view text) {
    std::string words;
    words.reserve(text.size());
    // A ruby's reading goes on a line of its own after the text: spliced
    // in, it would break the phrase of its base ("染井吉野が") and make
    // phrases of its own with the base ("野そめ").
    std::string readings;
    int inReading = 0;  // RUB elements open, which damaged markup may nest
    auto endLine = [](std::string& to) {
        if (!to.empty() && to.back() != '\n') to += '\n';
    };
    MarkupReader tokens(text);
    Token token;
    bool afterHeadwordPart = false;  // the last token closed one
    while (tokens.next(token)) {
        if (token.type == Token::Text) {
            (inReading > 0 ? readings : words) += token.text;
        } else if (token.type == Token::Markup && token.tag.kind == TagKind::RubyText) {
            if (!token.tag.closing) {
                ++inReading;
            } else if (inReading > 0) {
                --inReading;
            }
            endLine(readings);
        } else if (token.type != Token::Markup || token.tag.kind == TagKind::LineBreak) {
            // A reading ends with its line, its closing tag missing.
            if (token.type == Token::Newline) inReading = 0;
            endLine(readings);
            endLine(words);
        } else if (token.tag.kind == TagKind::Ruby && token.tag.closing) {
            inReading = 0;
            endLine(readings);
        } else if (afterHeadwordPart && !token.tag.closing && isHeadwordPart(token.tag.kind)) {
            words += ' ';
        }
        afterHeadwordPart =
            token.type == Token::Markup && token.tag.closing && isHeadwordPart(token.tag.kind);
    }
    if (!readings.empty()) {
        endLine(words);
        words += readings;
    }
    return words;
}

}  // namespace morn::all
