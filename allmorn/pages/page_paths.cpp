// Where the files of the reader's side lie; see page_paths.h.
#include "page_paths.h"

namespace morn::all {

// Builds file names and relative paths from strings and numbers alone. A page combines the "../"
// prefix from rootPrefixOf with these names to link to another page, while directoryOf and nameOf
// split a full path into the two parts needed to write it. Article files are named by item number,
// a picture's files by the picture's name.
std::string rootPrefixOf(const std::string& directory) {
    std::string prefix;
    size_t start = 0;
    while (start < directory.size()) {
        size_t slash = directory.find('/', start);
        if (slash == std::string::npos) slash = directory.size();
        // Empty components add nothing, so doubled or trailing slashes do not change the depth:
        // "a//b/" gives "../../".
        if (slash > start) prefix += "../";
        start = slash + 1;
    }
    return prefix;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string articleTextName(uint32_t item) { return std::to_string(item) + ".txt"; }

std::string articlePageName(uint32_t item) { return std::to_string(item) + ".html"; }

std::string articleLabel(const std::string& archiveOutput, uint32_t item) {
    return joinPath(archiveOutput, std::to_string(item));
}

std::string articlePagePath(const std::string& archiveOutput, uint32_t item) {
    return joinPath(archiveOutput, articlePageName(item));
}

std::string galleryPageName(size_t page) {
    return page == 0 ? "index.html" : "index-" + std::to_string(page + 1) + ".html";
}

std::string viewPageName(const std::string& pictureName) {
    return std::string(kViewDirectory) + "/" + pictureName + ".html";
}

std::string svgNameOf(const std::string& pictureName) {
    // Exactly four characters are cut, whatever they are, so the name must end in a dot and a
    // three-letter extension.
    return pictureName.substr(0, pictureName.size() - 4) + ".svg";
}

std::string thumbnailPathOf(const std::string& pictureName) {
    return std::string(kThumbnailDirectory) + "/" + pictureName;
}

}  // namespace morn::all
