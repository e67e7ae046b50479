// The disc's files that belong to no archive: every one listed in the
// report, the texts and pictures among them copied into OUTDIR/other/ at
// their paths, a Shift-JIS text as UTF-8, and names the disc gives twice
// kept apart, as the archives' are.
#include <gtest/gtest.h>

#include <filesystem>

#include "allmorn_test_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

TEST(OtherFiles, AreListedAndTheTextsAndPicturesCopied) {
    TempDir scratch;
    const std::string disc = scratch.file("disc");
    test::makeSampleDisc(disc);
    // "こんにちは" in Shift-JIS, with the line break of the disc's day.
    writeBytes(disc + "/README.TXT", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\r\n");
    writeBytes(disc + "/readme.txt", "already UTF-8: \xe6\x97\xa5\xe6\x9c\xac\n");  // one file on exFAT
    writeBytes(disc + "/SETUP.EXE", "MZ");
    writeBytes(disc + "/INDEX.HTM", "<script>alert(1)</script>");
    writeBytes(disc + "/DATA/Box.JPG", "\xff\xd8\xff\xe0 not much of a picture");
    fs::create_hard_link(disc + "/DATA/Box.JPG", disc + "/DATA/SAME.JPG");
    writeBytes(disc + "/DATA/evil\x1b[2J.txt", "x");

    const std::string out = scratch.file("out");
    ProgramRun run = runAllmorn({disc, out});
    EXPECT_EQ(run.status, 2) << run.err;  // the sample disc's damaged item
    const std::string report = readBytes(out + "/report.txt");
    EXPECT_NE(report.find("Other files (7):\n"
                          "  INDEX.HTM: not copied (only texts and pictures are)\n"
                          "  README.TXT: copied as other/README.TXT, from Shift-JIS into UTF-8\n"
                          "  SETUP.EXE: not copied (only texts and pictures are)\n"
                          "  readme.txt: copied as other/readme.txt~2\n"
                          "  DATA/Box.JPG: copied as other/DATA/Box.JPG\n"
                          "  DATA/SAME.JPG: not copied, the same file as DATA/Box.JPG\n"
                          "  DATA/evil\\x1b[2J.txt: copied as other/DATA/evil\\x1b[2J.txt\n"),
              std::string::npos)
        << report;

    std::map<std::string, std::string> other;
    for (const auto& [path, bytes] : readTree(out)) {
        if (path.rfind("other/", 0) == 0 && path.back() != '/') other[path] = bytes;
    }
    EXPECT_EQ(other, (std::map<std::string, std::string>{
                         {"other/README.TXT", "こんにちは\n"},
                         {"other/readme.txt~2", "already UTF-8: 日本\n"},
                         {"other/DATA/Box.JPG", "\xff\xd8\xff\xe0 not much of a picture"},
                         {"other/DATA/evil\x1b[2J.txt", "x"},
                     }));
    // The copies are the rescue's own: listed, so that a rerun replaces them.
    const std::string list = readBytes(out + "/allmorn-files.txt");
    for (const auto& [path, bytes] : other)
        EXPECT_NE(list.find("\n" + path + "\n"), std::string::npos) << path;
    // The index links each copy by its name on the disc, shown as the report shows it.
    const std::string index = readBytes(out + "/index.html");
    EXPECT_NE(
        index.find("<h2>ディスクのその他のファイル (4)</h2>\n<ul class=\"storages\">\n"
                   "<li><a href=\"other/README.TXT\">README.TXT</a></li>\n"
                   "<li><a href=\"other/readme.txt~2\">readme.txt</a></li>\n"
                   "<li><a href=\"other/DATA/Box.JPG\">DATA/Box.JPG</a></li>\n"
                   "<li><a href=\"other/DATA/evil%1B%5B2J.txt\">DATA/evil\\x1b[2J.txt</a></li>\n</ul>\n"),
        std::string::npos)
        << index;
}

}  // namespace
}  // namespace morn::all
