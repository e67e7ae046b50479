// Where every file of the reader's side of a rescue lies, by its path from
// OUTDIR, and how a page reaches another: the one place that knows.
//
//   index.html, index/…             the index (index_pages.h)
//   style.css                       the one style sheet
//   search/search.js, index.js,     the search box's script and its data
//     p0.js, s0.js, …                 (search_index.h)
//   articles/DIR/12.txt, 12.html    an article's text and its page
//   pictures/DIR/index.html,        a picture archive's gallery pages
//     index-2.html, …
//   pictures/DIR/view/NAME.html     one picture's page
//   pictures/DIR/thumbnails/NAME    a JPEG picture's thumbnail
//   pictures/DIR/NAME.svg           an EMF picture's SVG copy
//
// Inside an archive's output directory these names are the export's own:
// a directory of the disc that comes out there under one of them gets
// another name (source/output_paths.h, archives/archive_kinds.cpp).
//
// A page links others by relative URLs only, so that the pages work from
// the disk and inside the book alike: up to OUTDIR by a "../" for each
// directory it lies in (rootPrefixOf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "relative_path.h"

namespace morn::all {

constexpr const char* kTopIndexPage = "index.html";
// Where the index's pages for each kana row lie.
constexpr const char* kIndexDirectory = "index";
constexpr const char* kStyleSheetName = "style.css";
constexpr const char* kSearchDirectory = "search";
constexpr const char* kSearchScriptPath = "search/search.js";
constexpr const char* kSearchIndexPath = "search/index.js";

// "../" once for each component of `directory` below OUTDIR.
std::string rootPrefixOf(const std::string& directory);

// A path's directory ("" at the top) and its last component.
std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);

// An article's files, in its archive's output directory.
std::string articleTextName(uint32_t item);  // "12.txt"
std::string articlePageName(uint32_t item);  // "12.html"
// "articles/DATA/TEXT/12": what names an article that has no title.
std::string articleLabel(const std::string& archiveOutput, uint32_t item);
// "articles/DATA/TEXT/12.html".
std::string articlePagePath(const std::string& archiveOutput, uint32_t item);

// A picture's kind, as its first stream bytes tell it.
enum class PictureKind { kJpeg, kEmf };

// Below a picture archive's output directory.
constexpr const char* kViewDirectory = "view";
constexpr const char* kThumbnailDirectory = "thumbnails";
// "index.html" for the first gallery page (0), "index-2.html" after.
std::string galleryPageName(size_t page);
// "view/0000000a.jpg.html": the page of one picture.
std::string viewPageName(const std::string& pictureName);
// "0000000a.svg" beside "0000000a.emf".
std::string svgNameOf(const std::string& pictureName);
// "thumbnails/0000000a.jpg".
std::string thumbnailPathOf(const std::string& pictureName);

// Whether the export of a picture archive, or of an item archive, may
// write something named `name` into the archive's output directory, with
// names compared as a file system that ignores case compares them
// (nameKey): a picture, its SVG copy, a gallery page, "view" or
// "thumbnails"; an article's text or page.
bool pictureArchiveWrites(const std::string& name);
bool itemArchiveWrites(const std::string& name);

}  // namespace morn::all
