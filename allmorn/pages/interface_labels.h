// Every word the pages say of their own, as opposed to what the disc says:
// headings, links, switches and notes, in Japanese (the pages are for
// Japanese readers, and so the default) and in English (--lang en). The
// pages take them from here alone, so that no page carries a label of its
// own and a language is one more table.
#pragma once

#include "rescue_options.h"

namespace morn::all {

struct InterfaceLabels {
    // The index.
    const char* untitled;          // what names a rescue nothing else names
    const char* index;             // the link to the top page
    const char* articles;          // the heading over the kana rows
    const char* pictures;          // the heading over the galleries
    const char* compoundFiles;     // the heading over the compound files' trees
    const char* otherFiles;        // the heading over the disc's other texts and pictures
    const char* reportNote;        // before the link to report.txt
    const char* rowSuffix;         // after a row's kana: "か行"
    const char* otherRowLetter;    // the jump bar's name of the row of what is not kana
    const char* otherRowHeading;   // its heading
    const char* unreadable;        // under an encyclopaedia the disc's damage took all of
    const char* partlyUnreadable;  // or some of; the report says which file and how much

    // An article's page.
    const char* showMarkup;  // the switch that shows the tags
    // What the page adds about the markup itself: the note after a
    // reference that leads to no one article, "<noteOpen>…<noteClose>",
    // saying that none carries its id, or which several do (a list, with
    // "<moreBefore>N<moreAfter>" for those not shown), and the title of
    // such a reference, before the id.
    const char* noteOpen;
    const char* noteClose;
    const char* referenceMissing;
    const char* referenceMissingTitle;
    const char* referenceCandidates;
    const char* referenceCandidatesTitle;
    const char* listSeparator;
    const char* moreCandidatesBefore;
    const char* moreCandidatesAfter;
    const char* missingCharacter;  // the title of a character the font lacked, before its code

    // The pictures' pages: "<before>DATA/PICT<after>".
    const char* picturesOfBefore;
    const char* picturesOfAfter;
    const char* previous;
    const char* next;
    const char* pictureFile;        // the link to a JPEG picture's own file
    const char* shownAsSvg;         // under an EMF picture shown by its SVG copy
    const char* svgFile;            // the link to that copy
    const char* noSvg;              // where an EMF picture has no SVG copy
    const char* originalEmf;        // after the EMF file's name in its link
    const char* noSvgInTheGallery;  // an EMF picture's place in the gallery, with no SVG

    // The book's description in a library: "<before>SOURCE<after>" and the
    // counts, "<articlesBefore>N<articlesAfter>M<picturesAfter>".
    const char* bookBefore;
    const char* bookAfter;
    const char* bookArticlesBefore;
    const char* bookArticlesAfter;
    const char* bookPicturesAfter;

    // The search box at the head of every page.
    const char* search;  // its field and its button
    const char* prefix;  // its modes
    const char* exact;
    const char* suffix;
    const char* noMatch;      // what it says when nothing is found
    const char* more;         // after the first hundred results
    const char* unavailable;  // when the search's files are missing
};

const InterfaceLabels& interfaceLabels(Language language);

}  // namespace morn::all
