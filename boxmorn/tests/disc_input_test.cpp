// boxmorn reading inside a disc image, "IMAGE:PATH": the tree is the one
// the same compound file gives from a directory, named after the file as
// the disc spells it; what it cannot find is said plainly; and it looks on
// a disc only for an argument that names nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "sample_disc.h"
#include "temp_dir.h"

namespace morn {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;
};

Outcome boxmornInto(const std::string& dir, const std::vector<std::string>& arguments) {
    fs::create_directory(dir);
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"-o", dir});
    test::ProgramRun run = test::runProgram(BOXMORN_BINARY, all);
    return {run.status, run.out, run.err, test::filesBelow(dir)};
}

TEST(BoxmornOnDisc, WritesTheTreeTheSameFileInADirectoryGives) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string sample = disc.tree + "/DATA/DOCS/SAMPLE.CFB";
    struct Case {
        std::string onDisc;  // after the image's name and ':'
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"DATA/DOCS/SAMPLE.CFB", {}},
        {"/data/docs/sample.cfb;1", {}},
        {"DATA/DOCS/SAMPLE.CFB", {"-s"}},
    };
    int runs = 0;
    for (const std::string& image : disc.images) {
        for (const Case& c : cases) {
            std::vector<std::string> arguments = c.options;
            arguments.push_back(image + ":" + c.onDisc);
            std::vector<std::string> plain = c.options;
            plain.push_back(sample);
            SCOPED_TRACE(arguments.back());
            Outcome fromDisc = boxmornInto(work.file("out" + std::to_string(++runs)), arguments);
            Outcome fromTree = boxmornInto(work.file("out" + std::to_string(++runs)), plain);
            EXPECT_EQ(fromDisc.status, 0);
            EXPECT_EQ(fromDisc.out + fromDisc.err, "");
            EXPECT_FALSE(fromDisc.files.empty());
            EXPECT_EQ(fromDisc.files.begin()->first.rfind("SAMPLE/", 0), 0u);
            EXPECT_EQ(fromDisc.status, fromTree.status);
            EXPECT_EQ(fromDisc.files, fromTree.files);
        }
    }
}

TEST(BoxmornOnDisc, SaysWhatItCannotFind) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    const std::string image = disc.images[0];
    const std::string notAnImage = disc.tree + "/DATA/DOCS/SAMPLE.CFB";
    struct Case {
        std::string argument;
        std::string out;  // as for a missing file
        std::string err;  // its first line, the only one
    };
    const Case cases[] = {
        {image + ":DATA/DOCS/NOPE.CFB", image + ":DATA/DOCS/NOPE.CFB not found\n", ""},
        {image + ":DATA/DOCS", "", "boxmorn: cannot open " + image + ":DATA/DOCS: Is a directory"},
        {image + ":DATA/TEXT/item.dat", "",
         "boxmorn: " + image + ":DATA/TEXT/item.dat is not a compound file"},
        {notAnImage + ":SAMPLE.CFB", "", "boxmorn: " + notAnImage + " is not a directory or a disc image"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Outcome run = boxmornInto(work.file("out" + std::to_string(++runs)), {c.argument});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(run.err.find('\n'), c.err.empty() ? std::string::npos : run.err.size() - 1);
        EXPECT_TRUE(run.files.empty());
    }
}

TEST(BoxmornOnDisc, AnArgumentThatNamesAFileIsThatFile) {
    test::TempDir work;
    const test::SampleDisc disc = test::makeSampleDisc(work.path());
    // The disc holds no SAMPLE.CFB at its top: only the file of that whole
    // name can be read, and its tree is named after all of it.
    fs::copy_file(disc.images[0], work.file("disc.iso"));
    fs::copy_file(disc.tree + "/DATA/DOCS/SAMPLE.CFB", work.file("disc.iso:SAMPLE.CFB"));
    Outcome run = boxmornInto(work.file("out"), {work.file("disc.iso:SAMPLE.CFB")});
    Outcome plain = boxmornInto(work.file("plain"), {disc.tree + "/DATA/DOCS/SAMPLE.CFB"});
    EXPECT_EQ(run.status, 0);
    std::map<std::string, std::string> renamed;
    for (const auto& [path, bytes] : plain.files) renamed["disc.iso:" + path] = bytes;
    EXPECT_EQ(run.files, renamed);
}

}  // namespace
}  // namespace morn
