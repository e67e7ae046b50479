// Each archive of a disc into an output directory of its own, in whole
// rescues: a directory of the disc named like something allmorn writes
// itself takes another name and loses nothing, and one archive under many
// names (hard links, or a disc image whose entries give the same extents)
// is rescued once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

#include "allmorn_test_support.h"
#include "raw_sectors.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::IsoNames;
using morn::test::readBytes;
using morn::test::TempDir;
using test::kSourceDir;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

// An archive of the disc: its kind ("pictures", "items" or "compound") and
// where it lies ("." for the top; a compound file's own path).
struct Placed {
    std::string kind;
    std::string place;
};

// Puts `archive` into the disc `disc`; an item archive's articles name
// where it lies, so that one archive's texts cannot pass for another's.
void put(const std::string& disc, const Placed& archive) {
    const std::string path = disc + "/" + archive.place;
    if (archive.kind == "items") {
        test::writeItemArchive(path, {archive.place + " one", archive.place + " two"});
        return;
    }
    fs::create_directories(archive.kind == "compound" ? fs::path(path).parent_path() : fs::path(path));
    if (archive.kind == "compound") {
        fs::copy_file(kSourceDir + "/samples/boxmorn-sample.cfb", path);
        return;
    }
    fs::copy_file(kSourceDir + "/samples/pictures/pict.idx", path + "/pict.idx");
    fs::copy_file(kSourceDir + "/samples/pictures/pict.dat", path + "/pict.dat");
}

// Where `archive` goes when it is the only one on its disc.
std::string outputAlone(const Placed& archive) {
    const std::string top = archive.kind == "pictures" ? "pictures"
                            : archive.kind == "items"  ? "articles"
                                                       : "storage";
    return archive.place == "." ? top : top + "/" + archive.place;
}

// The files of `tree` below the directory `top`, by their paths from there.
std::map<std::string, std::string> filesIn(const std::map<std::string, std::string>& tree,
                                           const std::string& top) {
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : tree) {
        if (path.rfind(top + "/", 0) == 0 && path.back() != '/') files[path.substr(top.size() + 1)] = bytes;
    }
    return files;
}

// Whether the list of written files names each file once, and only files
// that are there; its first line says what it is, its second which source
// the rescue came from.
void expectListTrue(const std::string& out) {
    std::set<std::string> listed;
    std::istringstream list(readBytes(out + "/allmorn-files.txt"));
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    EXPECT_EQ(line.rfind("source: ", 0), 0u) << line;
    while (std::getline(list, line)) {
        EXPECT_TRUE(listed.insert(line).second) << line << " listed twice";
        EXPECT_TRUE(fs::is_regular_file(out + "/" + line)) << line;
    }
}

// Rescues `archives`, laid out in a disc of their own, into `out`.
std::map<std::string, std::string> rescue(const TempDir& scratch, const std::string& name,
                                          const std::vector<Placed>& archives) {
    for (const Placed& archive : archives) put(scratch.file(name), archive);
    const std::string out = scratch.file(name + "-out");
    ProgramRun run = runAllmorn({scratch.file(name), out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("; 0 failed"), std::string::npos) << run.out;
    expectListTrue(out);
    return readTree(out);
}

// A directory of the disc named like a file or directory that allmorn
// writes where that directory's output would go. Each archive's files are
// all there, as the archive rescued alone has them (pages, which link the
// whole rescue, only by name), at the path the case gives.
TEST(AllmornArchiveOutputs, NamesAllmornWritesItselfAreNotTaken) {
    struct Case {
        Placed outer;
        Placed inner;
        const char* outerOutput;
        const char* innerOutput;
    };
    const Case cases[] = {
        {{"pictures", "P"}, {"pictures", "P/thumbnails"}, "pictures/P", "pictures/P/thumbnails~2"},
        {{"pictures", "P"}, {"pictures", "P/View"}, "pictures/P", "pictures/P/View~2"},
        {{"pictures", "P"}, {"pictures", "P/index.html"}, "pictures/P", "pictures/P/index.html~2"},
        {{"pictures", "P"}, {"pictures", "P/1A2B0002.SVG"}, "pictures/P", "pictures/P/1A2B0002.SVG~2"},
        {{"pictures", "."}, {"pictures", "thumbnails"}, "pictures", "pictures/thumbnails~2"},
        {{"items", "I"}, {"items", "I/1.txt"}, "articles/I", "articles/I/1.txt~2"},
        {{"items", "I"}, {"items", "I/0.html"}, "articles/I", "articles/I/0.html~2"},
        {{"items", "."}, {"items", "0.txt"}, "articles", "articles/0.txt~2"},
        // Named like the top of OUTDIR, they go below it all the same.
        {{"items", "."}, {"pictures", "report.txt"}, "articles", "pictures/report.txt"},
        {{"pictures", "."}, {"compound", "index/style.css"}, "pictures", "storage/index/style.css"},
        // Not a name allmorn writes there: today's path.
        {{"items", "I"}, {"items", "I/01.txt"}, "articles/I", "articles/I/01.txt"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.inner.place);
        TempDir scratch;
        const std::map<std::string, std::string> both = rescue(scratch, "both", {test.outer, test.inner});
        const std::map<std::string, std::string> outer = rescue(scratch, "outer", {test.outer});
        const std::map<std::string, std::string> inner = rescue(scratch, "inner", {test.inner});
        for (const auto& [archive, alone, output] : {std::tuple{test.outer, &outer, test.outerOutput},
                                                     std::tuple{test.inner, &inner, test.innerOutput}}) {
            const std::map<std::string, std::string> expected = filesIn(*alone, outputAlone(archive));
            const std::map<std::string, std::string> found = filesIn(both, output);
            EXPECT_FALSE(expected.empty()) << output;
            for (const auto& [name, bytes] : expected) {
                auto file = found.find(name);
                if (file == found.end()) {
                    ADD_FAILURE() << output << "/" << name << " is missing";
                    continue;
                }
                if (!name.ends_with(".html")) {
                    EXPECT_EQ(file->second, bytes) << output << "/" << name;
                }
            }
        }
    }
}

// One archive under several names: the files of the first name linked
// under the others. On a disc image made of that directory (genisoimage
// stores a file's links once), every name gives the same extents.
void linkArchive(const std::string& disc, const std::string& from, const std::string& to,
                 const std::vector<std::string>& names) {
    fs::create_directories(disc + "/" + to);
    for (const std::string& name : names)
        fs::create_hard_link(disc + "/" + from + "/" + name, disc + "/" + to + "/" + name);
}

// The lines of the report's notes.
std::vector<std::string> notes(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream text(report.substr(report.find("\nNotes:\n") + 8));
    for (std::string line; std::getline(text, line) && line.rfind("  ", 0) == 0;)
        lines.push_back(line.substr(2));
    return lines;
}

// Each archive is rescued once, under the first of its names in the scan's
// order; the others write nothing and get a note each. An archive of
// copies, or with only one of its files shared, is another archive.
TEST(AllmornArchiveOutputs, OneArchiveUnderManyNamesIsRescuedOnce) {
    TempDir scratch;
    const std::string disc = scratch.file("disc");
    put(disc, {"pictures", "A"});
    put(disc, {"pictures", "copy"});
    put(disc, {"items", "I"});
    put(disc, {"compound", "docs/x.cfb"});
    linkArchive(disc, "A", "B", {"pict.idx", "pict.dat"});
    linkArchive(disc, "A", "C/deeper", {"pict.idx", "pict.dat"});
    linkArchive(disc, "I", "J", {"itemloc.dat", "item.dat"});
    linkArchive(disc, "A", "half", {"pict.idx"});
    fs::copy_file(disc + "/copy/pict.dat", disc + "/half/pict.dat");
    std::vector<std::string> expectedNotes = {"pictures of B: the same files as A, rescued once there",
                                              "pictures of C/deeper: the same files as A, rescued once there",
                                              "articles of J: the same files as I, rescued once there"};
    for (int n = 0; n < 20; n++) {
        const std::string name = "docs/x" + std::to_string(n) + ".cfb";
        fs::create_hard_link(disc + "/docs/x.cfb", disc + "/" + name);
        expectedNotes.push_back("compound file " + name +
                                ": the same file as docs/x.cfb, rescued once there");
    }
    std::sort(expectedNotes.begin(), expectedNotes.end());

    const std::string image = scratch.file("disc.iso");
    ASSERT_EQ(morn::test::makeIsoImage(disc, image, IsoNames::RockRidge, "LINKS"), "");
    std::map<std::string, std::string> fromFiles;
    for (const std::string& source : {disc, image}) {
        SCOPED_TRACE(source);
        const std::string out = scratch.file(source == disc ? "from-files" : "from-image");
        // One title for both, which the image would take from its label.
        ProgramRun run = runAllmorn({"--title", "T", source, out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::string> tree = readTree(out);
        std::vector<std::string> written = notes(tree["report.txt"]);
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [](const std::string& line) {
                                         return line.find("rescued once") == std::string::npos;
                                     }),
                      written.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expectedNotes);
        for (const char* kept :
             {"pictures/A/", "pictures/copy/", "pictures/half/", "articles/I/", "storage/docs/x.cfb/"})
            EXPECT_EQ(tree.count(kept), 1u) << kept;
        for (const auto& [path, bytes] : tree) {
            for (const char* left : {"pictures/B", "pictures/C", "articles/J", "storage/docs/x0"})
                EXPECT_NE(path.rfind(left, 0), 0u) << path;
        }
        EXPECT_NE(tree["index.html"].find("\"pictures/A/"), std::string::npos);
        EXPECT_EQ(tree["index.html"].find("\"pictures/B/"), std::string::npos);
        expectListTrue(out);
        // The image gives what its files give.
        tree.erase("report.txt");
        if (fromFiles.empty()) {
            fromFiles = tree;
        } else {
            EXPECT_EQ(tree, fromFiles);
        }
    }
}

}  // namespace
}  // namespace morn::all
