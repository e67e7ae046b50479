// pixmorn reading inside a disc image, "IMAGE:PATH": it writes and prints
// what the same files give from a directory, says plainly what it cannot
// find, and looks on a disc only for an argument that names nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "run_program.h"
#include "sample_disc.h"
#include "temp_dir.h"

namespace morn {
namespace {

namespace fs = std::filesystem;

// What one run left: how it ended, what it printed, the files it wrote.
struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;
};

// Runs in a fresh directory `dir` that holds a copy of the separate
// picture, so that file mode writes into it from a plain file too, as it
// does from a disc.
Outcome pixmornIn(const std::string& dir, const test::SampleDisc& disc,
                  const std::vector<std::string>& arguments) {
    fs::create_directory(dir);
    fs::copy_file(disc.tree + "/DATA/LANTERN.PIC", dir + "/LANTERN.PIC");
    test::ProgramRun run = test::runProgram(PIXMORN_PATH, arguments, dir);
    return {run.status, run.out, run.err, test::filesBelow(dir)};
}

TEST(PixmornOnDisc, WritesWhatTheSameFilesInADirectoryGive) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string pict = disc.tree + "/DATA/PICT";
    // "@" before the path on the disc stands for the image.
    struct Case {
        std::vector<std::string> onDisc;
        std::vector<std::string> plain;
    };
    const Case cases[] = {
        {{"-p", "@DATA/PICT"}, {"-p", pict}},
        {{"-j1", "-p", "@/data/pict/", "2"}, {"-j1", "-p", pict, "2"}},
        {{"-v", "-p", "@Data/Pict", "1"}, {"-v", "-p", pict, "1"}},
        {{"-f", "@DATA/LANTERN.PIC;1"}, {"-f", "LANTERN.PIC"}},
    };
    int runs = 0;
    for (const std::string& image : disc.images) {
        for (const Case& c : cases) {
            const std::vector<std::string> arguments = test::onImage(c.onDisc, image);
            SCOPED_TRACE(test::shown(arguments));
            Outcome fromDisc = pixmornIn(work.file("run" + std::to_string(++runs)), disc, arguments);
            Outcome fromTree = pixmornIn(work.file("run" + std::to_string(++runs)), disc, c.plain);
            EXPECT_EQ(fromDisc.status, 0);
            EXPECT_EQ(fromDisc.err, "");
            EXPECT_GT(fromDisc.files.size(), 1u);
            EXPECT_EQ(fromDisc.status, fromTree.status);
            EXPECT_EQ(fromDisc.out, fromTree.out);
            EXPECT_EQ(fromDisc.err, fromTree.err);
            EXPECT_EQ(fromDisc.files, fromTree.files);
        }
    }
}

TEST(PixmornOnDisc, SaysWhatItCannotFind) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string image = disc.images[0];
    const std::string notAnImage = disc.tree + "/DATA/PICT/pict.dat";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // its first line, the only one
    };
    const Case cases[] = {
        {{"-p", image + ":DATA/NOPE"},
         "pixmorn: cannot open " + image + ":DATA/NOPE/pict.idx: No such file or directory"},
        {{"-p", image + ":DATA/TEXT", "0"},
         "pixmorn: cannot open " + image + ":DATA/TEXT/pict.idx: No such file or directory"},
        {{"-f", image + ":DATA/NOPE.PIC"},
         "pixmorn: cannot open " + image + ":DATA/NOPE.PIC: No such file or directory"},
        {{"-f", image + ":DATA"}, "pixmorn: cannot open " + image + ":DATA: Is a directory"},
        {{"-p", notAnImage + ":DATA/PICT"}, "pixmorn: " + notAnImage + " is not a directory or a disc image"},
        {{"-f", notAnImage + ":LANTERN.PIC"},
         "pixmorn: " + notAnImage + " is not a directory or a disc image"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(test::shown(c.arguments));
        Outcome run = pixmornIn(work.file("run" + std::to_string(++runs)), disc, c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        EXPECT_EQ(run.files.size(), 1u);  // the copy of the picture alone
    }
}

TEST(PixmornOnDisc, AnArgumentThatNamesAFileIsThatFile) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    // The disc holds no LANTERN.PIC at its top: only the file of that
    // whole name can be read.
    fs::create_directory(work.file("run"));
    fs::copy_file(disc.images[0], work.file("run/disc.iso"));
    fs::copy_file(disc.tree + "/DATA/LANTERN.PIC", work.file("run/disc.iso:LANTERN.PIC"));
    test::ProgramRun run = test::runProgram(PIXMORN_PATH, {"-f", "disc.iso:LANTERN.PIC"}, work.file("run"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    Outcome plain = pixmornIn(work.file("plain"), disc, {"-f", "LANTERN.PIC"});
    EXPECT_EQ(test::readBytes(work.file("run/disc.iso:LANTERN.emf")), plain.files.at("LANTERN.emf"));
}

}  // namespace
}  // namespace morn
