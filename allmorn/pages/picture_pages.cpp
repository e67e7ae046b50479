// The pages of one picture archive; see picture_pages.h.
#include "picture_pages.h"

#include <algorithm>

#include "page_frame.h"

namespace morn::all {

namespace {

// The title comes back as plain text, and link and the headings escape it when they put it into
// HTML. An empty directory is named "." so that the words around it still enclose a name.
std::string archiveTitle(const std::string& directory, const InterfaceLabels& labels) {
    return labels.picturesOfBefore + (directory.empty() ? std::string(".") : directory) +
           labels.picturesOfAfter;
}

// Path and text are escaped here, so callers pass them raw; `attributes` goes in as it stands and
// has to bring its own leading space, as " download" does.
std::string link(const std::string& path, const std::string& text, const char* attributes = "") {
    return "<a href=\"" + escapeUrlPath(path) + "\"" + attributes + ">" + escapeHtml(text) + "</a>";
}

// The gallery's links to its pages, where there are several.
std::string pageLinks(size_t page, size_t pages, const InterfaceLabels& labels) {
    // With a single page the result is empty, which lets galleryPage add it above and below the
    // pictures without asking.
    if (pages < 2) return "";
    std::string links = "<nav class=\"pages\">";
    // Pages count from 0 but are shown from 1: on page 1 of 3 the links read previous
    // (index.html), 1, a bold 2, 3, and next (index-3.html).
    if (page > 0) links += link(galleryPageName(page - 1), labels.previous, " rel=\"prev\"") + " ";
    for (size_t other = 0; other < pages; ++other) {
        std::string number = std::to_string(other + 1);
        links +=
            other == page ? "<strong>" + number + "</strong> " : link(galleryPageName(other), number) + " ";
    }
    if (page + 1 < pages) links += link(galleryPageName(page + 1), labels.next, " rel=\"next\"");
    links += "</nav>\n";
    return links;
}

std::string thumbnailOf(const ShownPicture& picture, const InterfaceLabels& labels) {
    std::string alt = " alt=\"" + escapeHtml(picture.name) + "\"";
    if (!picture.thumbnail.empty()) {
        // The known size lets the browser keep the room free before the lazily loaded image
        // arrives, so that the grid does not jump.
        return "<img loading=\"lazy\" src=\"" + escapeUrlPath(picture.thumbnail) + "\" width=\"" +
               std::to_string(picture.thumbnailWidth) + "\" height=\"" +
               std::to_string(picture.thumbnailHeight) + "\"" + alt + ">";
    }
    if (!picture.svg.empty()) {
        return "<img loading=\"lazy\" class=\"vector\" src=\"" + escapeUrlPath(picture.svg) + "\"" + alt +
               ">";
    }
    if (picture.kind == PictureKind::kJpeg) {
        // No thumbnail could be made: the picture itself, kept small by CSS.
        return "<img loading=\"lazy\" class=\"whole\" src=\"" + escapeUrlPath(picture.name) + "\"" + alt +
               ">";
    }
    // Only an EMF with neither thumbnail nor SVG gets here; galleryPage still wraps these words in
    // the link to the picture's own page.
    return "<span class=\"no-picture\">" + escapeHtml(labels.noSvgInTheGallery) + "</span>";
}

std::string galleryPage(const std::string& directory, const std::vector<ShownPicture>& pictures, size_t page,
                        size_t pages, const std::string& rootPrefix, const InterfaceLabels& labels) {
    std::string title = archiveTitle(directory, labels);
    if (pages > 1) title += " (" + std::to_string(page + 1) + "/" + std::to_string(pages) + ")";
    std::string html = pageHead(title, rootPrefix, labels);
    html += "<nav>" + link(rootPrefix + kTopIndexPage, labels.index) + "</nav>\n<h1>" + escapeHtml(title) +
            "</h1>\n";
    html += pageLinks(page, pages, labels);
    html += "<ul class=\"gallery\">\n";
    // Page 2 of 450 pictures runs from 400 to min(450, 600), the last 50; with no pictures both
    // ends are 0 and the list stays empty.
    size_t end = std::min(pictures.size(), (page + 1) * kPicturesPerPage);
    for (size_t i = page * kPicturesPerPage; i < end; ++i) {
        const ShownPicture& picture = pictures[i];
        // The anchor is put together by hand because link would escape the image's markup into
        // visible text.
        html += "<li><a href=\"" + escapeUrlPath(viewPageName(picture.name)) + "\">" +
                thumbnailOf(picture, labels) + "<span class=\"name\">" + escapeHtml(picture.name) +
                "</span></a></li>\n";
    }
    html += "</ul>\n";
    html += pageLinks(page, pages, labels);
    html += kPageEnd;
    return html;
}

std::string viewPage(const std::string& directory, const std::vector<ShownPicture>& pictures, size_t index,
                     const std::string& rootPrefix, const InterfaceLabels& labels) {
    const ShownPicture& picture = pictures[index];
    // The page lies one directory below the archive's.
    const std::string up = rootPrefixOf(kViewDirectory);
    std::string html =
        pageHead(picture.name + " - " + archiveTitle(directory, labels), up + rootPrefix, labels);
    // `rootPrefix` counts from the archive's directory, so `up` goes before it: "../" and "../../"
    // make "../../../index.html". The division matches the ranges galleryPage shows: picture 430
    // leads back to page 2, index-3.html.
    html += "<nav class=\"picture-links\">" + link(up + rootPrefix + kTopIndexPage, labels.index) + " · " +
            link(up + galleryPageName(index / kPicturesPerPage), archiveTitle(directory, labels));
    // Neighbours are reached by leaving "view" and entering it again, since viewPageName carries
    // that directory. They run on across gallery pages: picture 199 is followed by 200.
    if (index > 0) {
        html += " · " + link(up + viewPageName(pictures[index - 1].name), labels.previous, " rel=\"prev\"");
    }
    if (index + 1 < pictures.size()) {
        html += " · " + link(up + viewPageName(pictures[index + 1].name), labels.next, " rel=\"next\"");
    }
    html += "</nav>\n<h1>" + escapeHtml(picture.name) + "</h1>\n";
    std::string alt = " alt=\"" + escapeHtml(picture.name) + "\"";
    if (picture.kind == PictureKind::kJpeg) {
        html += "<figure class=\"picture\"><img src=\"" + escapeUrlPath(up + picture.name) + "\"" + alt +
                "></figure>\n<p>" + link(up + picture.name, labels.pictureFile) + "</p>\n";
    } else {
        if (!picture.svg.empty()) {
            html += "<figure class=\"picture\"><img class=\"vector\" src=\"" +
                    escapeUrlPath(up + picture.svg) + "\"" + alt + "></figure>\n<p>" +
                    escapeHtml(labels.shownAsSvg) + link(up + picture.svg, labels.svgFile) + "</p>\n";
        } else {
            html += "<p class=\"no-picture\">" + escapeHtml(labels.noSvg) + "</p>\n";
        }
        // The original is offered with or without an SVG; the download attribute asks the browser
        // to save the file instead of opening it.
        html += "<p>" + link(up + picture.name, picture.name + labels.originalEmf, " download") + "</p>\n";
    }
    html += kPageEnd;
    return html;
}

}  // namespace

// The selectors have to match the class names written above. In the gallery, "vector" and "whole"
// images get a square box with object-fit:contain, which scales the entire picture into it without
// cropping.
const char kPictureStyle[] =
    ".gallery{display:grid;grid-template-columns:repeat(auto-fill,minmax(9em,1fr));gap:.75em;"
    "list-style:none;padding:0;margin:1em 0}"
    ".gallery li{text-align:center}"
    ".gallery a{display:block;text-decoration:none}"
    ".gallery img{display:block;margin:0 auto;max-width:100%;height:auto;border:1px solid #ccc}"
    ".gallery img.vector,.gallery img.whole{width:100%;aspect-ratio:1;object-fit:contain;background:#fff}"
    ".gallery .name{display:block;font-size:90%;color:#555}"
    ".gallery .no-picture{display:flex;aspect-ratio:1;align-items:center;justify-content:center;"
    "border:1px dashed #aaa;color:#555}"
    ".pages a,.pages strong{display:inline-block;min-width:2em;padding:.2em;text-align:center}"
    "figure.picture{display:block;margin:1em 0}"
    "figure.picture img{display:block;max-width:100%;height:auto;max-height:none;border:1px solid #ccc}"
    "figure.picture img.vector{width:100%;background:#fff}"
    "p.no-picture{padding:1em;border:1px dashed #aaa}";

std::vector<PicturePage> picturePages(const std::string& directory, const std::vector<ShownPicture>& pictures,
                                      const std::string& rootPrefix, const InterfaceLabels& labels) {
    std::vector<PicturePage> pages;
    // Rounded up: 400 pictures give 599 / 200 = 2 pages, 401 give 600 / 200 = 3. No pictures still
    // give one page, so that index.html exists for links to the archive.
    size_t galleryPages = pictures.empty() ? 1 : (pictures.size() + kPicturesPerPage - 1) / kPicturesPerPage;
    for (size_t page = 0; page < galleryPages; ++page) {
        pages.push_back({"", galleryPageName(page),
                         galleryPage(directory, pictures, page, galleryPages, rootPrefix, labels)});
    }
    for (size_t index = 0; index < pictures.size(); ++index) {
        // This name below kViewDirectory must stay equal to viewPageName, by which the gallery and
        // the neighbours link here.
        pages.push_back({kViewDirectory, pictures[index].name + ".html",
                         viewPage(directory, pictures, index, rootPrefix, labels)});
    }
    return pages;
}

}  // namespace morn::all
