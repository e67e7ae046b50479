// Where the files of the reader's side lie; see page_paths.h.
#include "page_paths.h"

#include <string_view>

#include "names.h"

namespace morn::all {

namespace {

// Whether `digits` is a number as std::to_string writes it, no smaller
// than `least` and no larger than `most`.
bool isNumberBetween(std::string_view digits, uint64_t least, uint64_t most) {
    // Nineteen digits at most make 9999999999999999999, which still fits in 64 bits, so the sum
    // below cannot overflow. "0" passes, but "007" does not, since std::to_string never writes
    // leading zeros.
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0')) return false;
    uint64_t value = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + static_cast<uint64_t>(digit - '0');
    }
    return value >= least && value <= most;
}

// Whether `key` begins with `start` and ends with `ending`, both keys too;
// `between` gets what lies between them.
bool splitKey(std::string_view key, std::string_view start, std::string_view ending,
              std::string_view& between) {
    // The length is checked first, so that start and ending cannot share characters: "abc" has the
    // start "ab" and the ending "bc", but its 3 characters are fewer than 4. It also keeps the
    // subtractions from wrapping.
    if (key.size() < start.size() + ending.size() || key.substr(0, start.size()) != start ||
        key.substr(key.size() - ending.size()) != ending)
        return false;
    // A view into key, valid only as long as key's characters are; on a failed match between is
    // left untouched.
    between = key.substr(start.size(), key.size() - start.size() - ending.size());
    return true;
}

// The key of a picture's name (pictureFileName, formats/picture_index.h)
// or of its SVG copy's: eight hexadecimal digits and the extension.
bool isPictureKey(std::string_view key) {
    std::string_view digits;
    bool named = false;
    // Once one extension has matched, splitKey is not called again, so digits keeps what that
    // match found.
    for (const char* extension : {".jpg", ".emf", ".svg"})
        named = named || splitKey(key, "", nameKey(extension), digits);
    if (!named || digits.size() != 8) return false;
    for (char digit : digits)
        if ((digit < '0' || digit > '9') && (digit < 'A' || digit > 'F')) return false;
    return true;
}

}  // namespace

std::string rootPrefixOf(const std::string& directory) {
    std::string prefix;
    size_t start = 0;
    while (start < directory.size()) {
        size_t slash = directory.find('/', start);
        if (slash == std::string::npos) slash = directory.size();
        // One step up for each part that is not empty: "DATA/PICT" gives "../../", and so does
        // "DATA//PICT/". An empty directory gives an empty prefix.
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
    // A path without a slash is all name, and one that ends in a slash has an empty name.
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
    // Pages count from 0 but names from 1: page 0 is "index.html", page 1 "index-2.html", so
    // "index-1.html" is never made.
    return page == 0 ? "index.html" : "index-" + std::to_string(page + 1) + ".html";
}

std::string viewPageName(const std::string& pictureName) {
    return std::string(kViewDirectory) + "/" + pictureName + ".html";
}

std::string svgNameOf(const std::string& pictureName) {
    // Cuts the last four characters, so the name must end in a dot and three letters:
    // "0000001A.emf" gives "0000001A.svg".
    return pictureName.substr(0, pictureName.size() - 4) + ".svg";
}

std::string thumbnailPathOf(const std::string& pictureName) {
    return std::string(kThumbnailDirectory) + "/" + pictureName;
}

bool pictureArchiveWrites(const std::string& name) {
    // The name and the fixed names are all compared as keys; page is a view into this string,
    // which therefore has to outlive it.
    const std::string key = nameKey(name);
    std::string_view page;
    // The number starts at 2 to match galleryPageName: "index-2.html" is taken, "index-1.html" and
    // "index-02.html" are not. Names inside the view and thumbnail directories need no test, as
    // the directories' own names are taken.
    return key == nameKey(kViewDirectory) || key == nameKey(kThumbnailDirectory) ||
           key == nameKey(galleryPageName(0)) ||
           (splitKey(key, nameKey("index-"), nameKey(".html"), page) &&
            isNumberBetween(page, 2, UINT64_MAX)) ||
           isPictureKey(key);
}

bool itemArchiveWrites(const std::string& name) {
    const std::string key = nameKey(name);
    std::string_view item;
    // A key ends in only one of the two, so item holds the part before whichever matched. "12.txt"
    // and "12.html" are taken, "012.txt" and "notes.txt" are not.
    return (splitKey(key, "", nameKey(".txt"), item) || splitKey(key, "", nameKey(".html"), item)) &&
           isNumberBetween(item, 0, INT32_MAX);
}

}  // namespace morn::all
