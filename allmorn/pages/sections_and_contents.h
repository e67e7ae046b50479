// Sections and the table of contents. A section tag, "Z1:0001:", is a
// heading of the body: <h2> to <h6> by its level, with an id made of its
// level and number ("z1-0001"), the first section of that number alone
// keeping it. Inside the contents (TOC) a section is an entry instead, a
// link to that id; inside another element it is a span.
//
// The contents are written apart and put between the heading and the body
// once the text is read; an entry whose section the body lacks (contents
// and body are not always made alike) then stays as text rather than a
// link to nowhere.
#pragma once

#include <string>
#include <unordered_set>

#include "rendered_html.h"

namespace morn::all::markup {

class SectionsAndContents {
public:
    SectionsAndContents() { contents_.breaks = false; }

    // The opening tag of the contents (TOC), and of a section.
    void openContents(const Tag& tag, RenderedHtml& html);
    void openSection(const Tag& tag, RenderedHtml& html);

    // Whether the contents hold an entry: then they are a <nav> of their
    // own, and entries may need unlinking.
    bool hasEntries() const { return hasEntries_; }
    // Turns the links of `html` to sections the body lacks into text: for
    // anything written while the contents were open.
    void unlinkMissingSections(std::string& html) const;
    const std::string& contentsHtml() const { return contents_.html; }
    // Appends the contents: with entries, a <nav> of them, unlinked where
    // their section is missing; without, whatever the TOC tags held.
    void writeContents(std::string& out);

private:
    void appendId(std::string& html, const std::string& id);

    Sink contents_;
    std::unordered_set<std::string> usedIds_;
    bool hasEntries_ = false;
};

}  // namespace morn::all::markup
