// litmorn reading inside a disc image, "IMAGE:PATH": it prints what the
// same files print from a directory, says plainly what it cannot find, and
// looks on a disc only for an argument that names nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "sample_disc.h"
#include "temp_dir.h"

namespace morn {
namespace {

TEST(LitmornOnDisc, PrintsWhatTheSameFilesInADirectoryGive) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string text = disc.tree + "/DATA/TEXT";
    // "@" before the path on the disc stands for the image.
    struct Case {
        std::vector<std::string> onDisc;
        std::vector<std::string> plain;
    };
    const Case cases[] = {
        {{"-e", "@DATA/TEXT", "-i", "@DATA/TEXT"}, {"-e", text, "-i", text}},
        {{"-j1", "-i", "@/data/text/", "-e", "@Data/Text", "1"}, {"-j1", "-i", text, "-e", text, "1"}},
        {{"-e", "@DATA/TEXT", "-i", text}, {"-e", text, "-i", text}},
        {{"-e", text, "-i", "@DATA/TEXT"}, {"-e", text, "-i", text}},
    };
    for (const std::string& image : disc.images) {
        for (const Case& c : cases) {
            const std::vector<std::string> arguments = test::onImage(c.onDisc, image);
            SCOPED_TRACE(test::shown(arguments));
            test::ProgramRun fromDisc = test::runProgram(LITMORN_PATH, arguments, work.path());
            test::ProgramRun fromTree = test::runProgram(LITMORN_PATH, c.plain, work.path());
            EXPECT_EQ(fromDisc.status, 0);
            EXPECT_EQ(fromDisc.err, "");
            EXPECT_NE(fromDisc.out, "");
            EXPECT_EQ(fromDisc.status, fromTree.status);
            EXPECT_EQ(fromDisc.out, fromTree.out);
            EXPECT_EQ(fromDisc.err, fromTree.err);
        }
    }
}

TEST(LitmornOnDisc, SaysWhatItCannotFind) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string image = disc.images[0];
    const std::string text = image + ":DATA/TEXT";
    const std::string notAnImage = disc.tree + "/DATA/TEXT/item.dat";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // its first line, the only one
    };
    const Case cases[] = {
        {{"-e", image + ":DATA/NOPE", "-i", text},
         "litmorn: cannot open " + image + ":DATA/NOPE/itemloc.dat: No such file or directory"},
        {{"-e", text, "-i", image + ":DATA/PICT", "0"},
         "litmorn: cannot open " + image + ":DATA/PICT/item.dat: No such file or directory"},
        {{"-e", text, "-i", image + ":DATA/TEXT/item.dat"},
         "litmorn: cannot open " + image + ":DATA/TEXT/item.dat/item.dat: No such file or directory"},
        {{"-e", notAnImage + ":DATA/TEXT", "-i", text},
         "litmorn: " + notAnImage + " is not a directory or a disc image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::shown(c.arguments));
        test::ProgramRun run = test::runProgram(LITMORN_PATH, c.arguments, work.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
    }
}

TEST(LitmornOnDisc, AnArgumentThatNamesADirectoryIsThatDirectory) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    // The disc holds no TEXT at its top: only the directory of that whole
    // name can be read.
    std::filesystem::copy_file(disc.images[0], work.file("disc.iso"));
    std::filesystem::copy(disc.tree + "/DATA/TEXT", work.file("disc.iso:TEXT"));
    test::ProgramRun run =
        test::runProgram(LITMORN_PATH, {"-e", "disc.iso:TEXT", "-i", "disc.iso:TEXT"}, work.path());
    test::ProgramRun plain =
        test::runProgram(LITMORN_PATH, {"-e", "tree/DATA/TEXT", "-i", "tree/DATA/TEXT"}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, plain.out);
}

}  // namespace
}  // namespace morn
