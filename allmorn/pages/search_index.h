// The search box of the static pages: the titles and readings of every
// article as files a browser loads by <script src> from the disk (fetch()
// is refused on file://), and the script that searches them, by prefix,
// exactly or by suffix (前方一致, 完全一致, 後方一致), with the folding of
// foldForSearch (reading_order.h), which the script repeats for what the
// reader types.
//
// At a hundred thousand articles the titles and readings are megabytes,
// so no page loads them whole. Every article gives a key for its title and
// one for its reading, folded; the keys are sorted and cut into chunks of
// kKeysPerSearchChunk, once as they read ("p" chunks, for prefix and exact
// searches) and once read backwards ("s" chunks, for suffix searches). The
// small first file (index.js) holds the encyclopaedias and the first key of
// every chunk; a search loads it, then only the chunks its keys can lie
// in. Every page loads the script itself (search.js, a few kilobytes, the
// same for every rescue); the rest comes when the reader first uses the
// box.
//
// The files are scripts: each calls mornSearch with its data as string
// and number literals. Everything from the disc is written as a string
// literal that no title can end or break: quotes, backslashes, "<",
// control characters, U+2028 and U+2029 escaped, bytes that are not UTF-8
// as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rescued.h"

namespace morn::all {

constexpr size_t kKeysPerSearchChunk = 512;

struct SearchFile {
    std::string path;  // from OUTDIR: "search/index.js", "search/p0.js"
    std::string bytes;
};

// One encyclopaedia of the search: its articles and the name results give
// when two encyclopaedias have the same title.
struct SearchedArchive {
    const RescuedItemArchive* archive = nullptr;
    std::string name;
};

// index.js and every chunk, for the articles of `archives`. An article
// with neither a title nor a reading is left out: nothing finds it.
std::vector<SearchFile> searchIndexFiles(const std::vector<SearchedArchive>& archives);

// The script every page loads (search.js).
std::string searchScript();

// The look of the box and its results, for the one style sheet.
extern const char kSearchStyle[];

// `text` as a JavaScript string literal in double quotes, UTF-8 kept but
// for what could end or break the literal or the script around it.
std::string javaScriptString(std::string_view text);

// The title a result shows: without the reading in parentheses at its end
// ("桜 (さくら)" as 桜) when that is the reading it is filed under.
std::string titleWithoutReading(std::string_view title, std::string_view reading);

}  // namespace morn::all
