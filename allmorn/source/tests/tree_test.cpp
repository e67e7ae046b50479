// The scan of a source tree: names in any case, links never followed, depth
// bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive_kinds.h"
#include "scanner.h"
#include "source_tree.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// The length is given because it fixes exactly what is stored: the 8 signature bytes and the 13
// characters of the text after them, 21 in all, without the closing null.
const std::string kCompoundHead("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and the rest", 21);

// One line per archive, for comparison as text. The kind's word is picked by the enum's value, so
// `kinds` must keep the order of ArchiveKind. An archive in the source itself has an empty
// directory and so shows two spaces, as in "pictures  PICT.IDX Pict.Dat"; a compound file has no
// data name and ends after its own.
std::string describe(const FoundArchive& archive) {
    const char* kinds[] = {"pictures", "items", "compound"};
    return std::string(kinds[static_cast<int>(archive.kind)]) + " " + archive.directory + " " +
           archive.indexName + (archive.dataName.empty() ? "" : " " + archive.dataName);
}

class ScanTest : public testing::Test {
protected:
    void put(const std::string& path, const std::string& bytes = "x") {
        fs::create_directories(fs::path(source_.file(path)).parent_path());
        writeBytes(source_.file(path), bytes);
    }
    ScanResult scan(int maxDepth = kMaxScanDepth) {
        // The descriptor has to stay open until scanSource returns, since the source reads through
        // it. The names in the result are strings of their own and outlive it.
        int root = ::open(source_.path().c_str(), O_RDONLY | O_DIRECTORY);
        ScanResult result = scanSource(DirectorySource(root), archiveRules(), maxDepth);
        ::close(root);
        return result;
    }
    std::vector<std::string> found(const ScanResult& result) {
        std::vector<std::string> lines;
        for (const FoundArchive& archive : result.archives) lines.push_back(describe(archive));
        return lines;
    }
    TempDir source_;
    // Outside the scanned tree, so that what lies here can be found only through a link.
    TempDir elsewhere_;
};

// The expected order is the order of the walk: the source's own pair first, then "docs" before
// "text". "only-pict.idx" must not match, since a whole name is compared and not its ending.
TEST_F(ScanTest, FindsArchivesWhateverTheCaseOfTheirNames) {
    put("PICT.IDX");
    put("Pict.Dat");
    put("text/Item.Dat");
    put("text/ITEMLOC.DAT");
    put("text/deeper/only-pict.idx");
    put("docs/a.cfb", kCompoundHead);
    put("docs/b.doc", "not a compound file");
    // Shorter than the signature although it begins like it, so it must not count as a compound
    // file.
    put("docs/short", std::string("\xD0\xCF\x11", 3));
    EXPECT_EQ(found(scan()), (std::vector<std::string>{"pictures  PICT.IDX Pict.Dat", "compound docs a.cfb",
                                                       "items text ITEMLOC.DAT Item.Dat"}));
}

TEST_F(ScanTest, FollowsNoLinks) {
    put("real/pict.idx");
    put("real/pict.dat");
    fs::create_directories(elsewhere_.file("arch"));
    writeBytes(elsewhere_.file("arch/itemloc.dat"), "x");
    writeBytes(elsewhere_.file("arch/item.dat"), "x");
    writeBytes(elsewhere_.file("file.cfb"), kCompoundHead);
    fs::create_directory_symlink(elsewhere_.file("arch"), source_.file("linked-dir"));
    fs::create_symlink(elsewhere_.file("file.cfb"), source_.file("linked.cfb"));
    // A real directory with one real file of the pair and a link for the other: half a pair is no
    // archive.
    fs::create_directories(source_.file("half"));
    writeBytes(source_.file("half/item.dat"), "x");
    fs::create_symlink(elsewhere_.file("arch/itemloc.dat"), source_.file("half/itemloc.dat"));
    EXPECT_EQ(found(scan()), (std::vector<std::string>{"pictures real pict.idx pict.dat"}));
}

// The source is level 0, so with a bound of 2 "a/b" is still scanned, while "a/b/c" at level 3 is
// not and gives the one problem, which names it.
TEST_F(ScanTest, DepthIsBoundedAndSaid) {
    put("a/b/c/pict.idx");
    put("a/b/c/pict.dat");
    put("a/b/pict.idx");
    put("a/b/pict.dat");
    ScanResult result = scan(2);
    EXPECT_EQ(found(result), (std::vector<std::string>{"pictures a/b pict.idx pict.dat"}));
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find("a/b/c"), std::string::npos);
}

}  // namespace
}  // namespace morn::all
