// What the exports found and wrote that the later steps of a rescue need:
// each item archive's articles (for the index, the article pages and the
// cross-references), each picture archive's gallery and each compound
// file's tree (for the index and the book).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morn::all {

// An article written as text, for its page and the index.
struct RescuedArticle {
    uint32_t item = 0;  // its item number, which names its files
    std::string title;  // as found, clipped; may be empty
    std::string reading;
    std::vector<std::string> anchors;  // the ids it carries as its own
    uint64_t textBytes = 0;            // of its "<item>.txt"
};

// An item archive's articles, in item order.
struct RescuedItemArchive {
    std::string directory;   // on the disc, "" at the top
    std::string outputPath;  // "articles/DATA/TEXT"
    std::vector<RescuedArticle> articles;
    bool damaged = false;  // the disc's damage took some of its articles, or all
};

struct IndexedPictures {
    std::string directory;  // the archive's directory on the disc
    std::string page;       // path of its gallery from the output directory
    size_t count;
};

struct IndexedStorage {
    std::string file;       // the compound file on the disc
    std::string directory;  // its tree from the output directory
};

// One of the disc's other texts and pictures, as copied.
struct CopiedOtherFile {
    std::string discPath;    // "README.TXT"
    std::string outputPath;  // from the output directory: "other/README.TXT"
};

struct RescuedContents {
    std::vector<RescuedItemArchive> itemArchives;
    std::vector<IndexedPictures> pictures;
    std::vector<IndexedStorage> storages;
    std::vector<CopiedOtherFile> otherFiles;  // in the order of the disc
};

}  // namespace morn::all
