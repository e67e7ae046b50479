// Where each archive's output goes (output_paths.h): names that differ only
// in case kept apart, and no archive's output under a name allmorn writes
// itself, inside another archive's output directory or at the top of
// OUTDIR.
#include <gtest/gtest.h>

#include "archive_kinds.h"
#include "output_paths.h"

namespace morn::all {
namespace {

// "pictures DIR", "items DIR" or "compound DIR/FILE": an archive as the
// scan would find it.
FoundArchive archive(const std::string& described) {
    // Only the first space splits, so a place may hold spaces itself.
    const size_t space = described.find(' ');
    const std::string kind = described.substr(0, space);
    const std::string place = described.substr(space + 1);
    const std::vector<ArchiveRule>& rules = archiveRules();
    // The index ties these words to the order of archiveRules(): pictures first, items second, and
    // any other word takes the third, the compound rule. Reordering the rules changes what each
    // case below describes.
    const ArchiveRule& rule = rules[kind == "pictures" ? 0 : kind == "items" ? 1 : 2];
    if (rule.isOneFile()) {
        // "D/F/G" gives the directory D/F and the file G. Without a slash the directory is empty,
        // and npos + 1 wraps to 0, so the whole place is the file name.
        const size_t slash = place.rfind('/');
        return {&rule, rule.kind, slash == std::string::npos ? "" : place.substr(0, slash),
                place.substr(slash + 1), ""};
    }
    // The top of the source is "." in a case but an empty directory in a FoundArchive.
    return {&rule, rule.kind, place == "." ? "" : place, rule.indexName, rule.dataName};
}

// paths[i] is the output path expected for archives[i], so both lists have one length.
struct PathsCase {
    const char* what;
    std::vector<std::string> archives;  // in the scan's order
    std::vector<std::string> paths;
};

TEST(OutputPaths, NoArchiveTakesANameAnotherOutputUses) {
    const std::vector<std::string> topNames = {"report.txt", "allmorn-files.txt", "index.html", "index",
                                               "style.css"};
    // In the first case DATA keeps its path; Data meets it ignoring case and takes ~2; data~2 then
    // meets Data~2 and becomes data~2~2; data finds both data and data~2 taken and gets ~3. The
    // suffix goes on the component that clashes, not on the path's end: P/view/x becomes
    // P/view~3/x, as view is a directory of P's own output and VIEW already took view~2.
    // 2147483647, the largest signed 32-bit number, still counts as an item's name; 2147483648 and
    // the zero-padded 01 do not.
    const PathsCase cases[] = {
        {"apart in every case",
         {"pictures DATA", "pictures Data", "pictures data~2", "pictures data"},
         {"pictures/DATA", "pictures/Data~2", "pictures/data~2~2", "pictures/data~3"}},
        {"a picture archive's own directories",
         {"pictures P", "pictures P/thumbnails", "pictures P/VIEW", "pictures P/view/x"},
         {"pictures/P", "pictures/P/thumbnails~2", "pictures/P/VIEW~2", "pictures/P/view~3/x"}},
        {"a picture archive's pages and pictures, in any case",
         {"pictures P", "pictures P/index.html", "pictures P/Index-2.HTML", "pictures P/1a2b0001.JPG",
          "pictures P/1A2B0002.svg", "pictures P/1a2b0003.emf"},
         {"pictures/P", "pictures/P/index.html~2", "pictures/P/Index-2.HTML~2", "pictures/P/1a2b0001.JPG~2",
          "pictures/P/1A2B0002.svg~2", "pictures/P/1a2b0003.emf~2"}},
        {"names a picture archive never writes keep their paths",
         {"pictures P", "pictures P/index-1.html", "pictures P/index-02.html", "pictures P/1a2b001.jpg",
          "pictures P/1a2b0001.png", "pictures P/thumbnails~2", "pictures P/sub"},
         {"pictures/P", "pictures/P/index-1.html", "pictures/P/index-02.html", "pictures/P/1a2b001.jpg",
          "pictures/P/1a2b0001.png", "pictures/P/thumbnails~2", "pictures/P/sub"}},
        {"an item archive's texts and pages",
         {"items I", "items I/1.txt", "items I/0.HTML", "items I/2147483647.txt"},
         {"articles/I", "articles/I/1.txt~2", "articles/I/0.HTML~2", "articles/I/2147483647.txt~2"}},
        {"names an item archive never writes keep their paths",
         {"items I", "items I/01.txt", "items I/2147483648.txt", "items I/1.htm", "items I/-1.txt"},
         {"articles/I", "articles/I/01.txt", "articles/I/2147483648.txt", "articles/I/1.htm",
          "articles/I/-1.txt"}},
        {"only inside an archive of the same kind",
         {"pictures I", "items I", "items I/thumbnails", "pictures I/1.txt"},
         {"pictures/I", "articles/I", "articles/I/thumbnails", "pictures/I/1.txt"}},
        {"the archives at the top of the source",
         {"pictures .", "items .", "pictures view", "items 3.html", "pictures report.txt", "items index"},
         {"pictures", "articles", "pictures/view~2", "articles/3.html~2", "pictures/report.txt",
          "articles/index"}},
        {"a compound file's tree, and a directory spelt as it on a damaged disc",
         {"compound D/F", "compound D/F/G", "compound D/f", "pictures D/F"},
         {"storage/D/F", "storage/D/F~2/G", "storage/D/f~3", "pictures/D/F"}},
    };
    for (const PathsCase& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<FoundArchive> archives;
        // The order matters: an earlier archive has first claim on a name.
        for (const std::string& described : test.archives) archives.push_back(archive(described));
        EXPECT_EQ(settleOutputPaths(archives, topNames), test.paths);
    }
}

}  // namespace
}  // namespace morn::all
