// The one style sheet of the pages; see style_sheet.h.
#include "style_sheet.h"

#include "article_markup.h"
#include "index_pages.h"
#include "picture_pages.h"
#include "search_index.h"

namespace morn::all {

namespace {

constexpr const char* kBaseStyle =
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    // Forty characters of Japanese a line on a wide screen, as a book sets them.
    "body{font-family:sans-serif;max-width:40em;margin:1em auto;padding:0 1em;line-height:1.6;"
    "overflow-wrap:anywhere}"
    // Japanese has no italic: a slanted kanji is a browser's distortion.
    "i,em,cite,dfn,var,address{font-style:normal}"
    // A ruby's reading at half the text's size would be 8px: too small to read.
    "rt{font-size:max(.6em,12px)}"
    "img,svg{max-width:100%;height:auto}"
    ".tag{color:#777;font-family:monospace;font-size:90%}"
    ".article-nav{margin:.5em 0;display:flex;flex-wrap:wrap;gap:0 1em}"
    // Links and switches a finger taps are 44px high at least.
    "nav a{display:inline-flex;align-items:center;justify-content:center;min-width:44px;min-height:44px}"
    ".markup-switch{display:inline-flex;align-items:center;min-height:44px}"
    "nav.contents a{display:block;padding:.5em 0;min-height:44px;box-sizing:border-box}"
    ".markup-switch{color:#555;font-size:90%}";

// On paper the text alone: no navigation, no switches, links as plain words.
constexpr const char* kPrintStyle =
    "@media print{nav,.no-print{display:none!important}"
    "body{max-width:none;margin:0;padding:0;font-size:11pt}a{color:inherit;text-decoration:none}}";

}  // namespace

std::string styleSheet() {
    std::string sheet = kBaseStyle;
    sheet += kArticleStyle;
    sheet += kIndexStyle;
    sheet += kPictureStyle;
    sheet += kSearchStyle;
    sheet += kPrintStyle;
    sheet += '\n';
    return sheet;
}

}  // namespace morn::all
