// The pages of one picture archive, in pictures/<its directory>/: gallery
// pages of thumbnails ("index.html", "index-2.html", …, at most
// kPicturesPerPage pictures each, so that a page of a large archive still
// loads fast), and one page per picture ("view/<picture>.html") with the
// whole picture, its original file and the way to its neighbours.
//
// A JPEG is shown by its thumbnail where it has one, an EMF by its SVG
// (scaled by the browser); an EMF with no SVG is said to have none and is
// offered for download. Every name is escaped, though pixmorn's names are
// plain ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "interface_labels.h"
#include "page_paths.h"

namespace morn::all {

struct ShownPicture {
    std::string name;  // "0000000a.jpg", in the archive's directory
    PictureKind kind;
    std::string svg;        // its SVG beside it, or empty
    std::string thumbnail;  // "thumbnails/0000000a.jpg", or empty
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
};

constexpr size_t kPicturesPerPage = 200;

// One page to write: in the archive's directory, or in its "view".
struct PicturePage {
    std::string directory;  // "" or kViewDirectory
    std::string name;
    std::string html;

    std::string path() const { return joinPath(directory, name); }  // from the archive's directory
};

// Every gallery page (at least one, even for no pictures) and every
// picture's page, in the words of `labels`. `rootPrefix` leads from the
// archive's directory to the output directory ("../../").
std::vector<PicturePage> picturePages(const std::string& directory, const std::vector<ShownPicture>& pictures,
                                      const std::string& rootPrefix, const InterfaceLabels& labels);

// What the pages add to the one style sheet.
extern const char kPictureStyle[];

}  // namespace morn::all
