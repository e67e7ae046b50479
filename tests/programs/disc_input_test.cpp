// pixmorn, litmorn and boxmorn reading inside a disc image, "IMAGE:PATH":
// each writes and prints what the same files give from a directory, says
// plainly what it cannot find, and looks on a disc only for an argument
// that names nothing; with allmorn, each refuses at once a cue sheet that
// would stall libcdio. The programs share the disc code, so each behaviour
// is one table with a row per program and case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "sample_disc.h"
#include "temp_dir.h"

namespace morn {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// What one run did: how it ended, what it printed, and the files it wrote
// or changed in its directory, by their paths from there.
struct Outcome {
    int status;
    std::string out;
    std::string err;
    Files written;
};

std::string traced(const std::string& program, const std::vector<std::string>& arguments) {
    return fs::path(program).filename().string() + " " + test::shown(arguments);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

class ProgramsOnDisc : public testing::Test {
protected:
    void SetUp() override { disc_ = test::makeSampleDiscImages(work_.file("disc")); }

    // Runs `program` in a fresh directory of its own that holds a copy of
    // the separate picture, so that pixmorn's file mode writes into it from
    // a plain file too, as it does from a disc; and under each name of
    // `inputs` a copy of the file or directory at its path.
    Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& inputs = {}) {
        const std::string dir = work_.file("run" + std::to_string(++runs_));
        fs::create_directory(dir);
        fs::copy_file(tree("DATA/LANTERN.PIC"), dir + "/LANTERN.PIC");
        for (const auto& [name, source] : inputs)
            fs::copy(source, dir + "/" + name, fs::copy_options::recursive);
        const Files before = test::filesBelow(dir);
        test::ProgramRun run = test::runProgram(program, arguments, dir);
        Outcome outcome{run.status, run.out, run.err, {}};
        for (const auto& [path, bytes] : test::filesBelow(dir)) {
            auto earlier = before.find(path);
            if (earlier == before.end() || earlier->second != bytes) outcome.written[path] = bytes;
        }
        return outcome;
    }

    std::string tree(const std::string& path) const { return disc_.tree + "/" + path; }

    test::TempDir work_;
    test::SampleDisc disc_;
    int runs_ = 0;
};

TEST_F(ProgramsOnDisc, GiveWhatTheSameFilesInADirectoryGive) {
    const std::string pict = tree("DATA/PICT");
    const std::string text = tree("DATA/TEXT");
    const std::string sample = tree("DATA/DOCS/SAMPLE.CFB");
    // "@" before the path on the disc stands for the image; boxmorn writes
    // its tree into the run's directory, as the others write their files.
    struct Case {
        std::string program;
        std::vector<std::string> onDisc;
        std::vector<std::string> plain;
        bool prints;               // something on standard output
        std::string firstWritten;  // how the first file written begins; "" for none
    };
    const Case cases[] = {
        {PIXMORN_PATH, {"-p", "@DATA/PICT"}, {"-p", pict}, true, "1a2b0001.jpg"},
        {PIXMORN_PATH, {"-j1", "-p", "@/data/pict/", "2"}, {"-j1", "-p", pict, "2"}, true, "1a2b0003.jpg"},
        {PIXMORN_PATH, {"-v", "-p", "@Data/Pict", "1"}, {"-v", "-p", pict, "1"}, true, "1a2b0002.emf"},
        {PIXMORN_PATH, {"-f", "@DATA/LANTERN.PIC;1"}, {"-f", "LANTERN.PIC"}, false, "LANTERN.emf"},
        {LITMORN_PATH, {"-e", "@DATA/TEXT", "-i", "@DATA/TEXT"}, {"-e", text, "-i", text}, true, ""},
        {LITMORN_PATH,
         {"-j1", "-i", "@/data/text/", "-e", "@Data/Text", "1"},
         {"-j1", "-i", text, "-e", text, "1"},
         true,
         ""},
        {LITMORN_PATH, {"-e", "@DATA/TEXT", "-i", text}, {"-e", text, "-i", text}, true, ""},
        {LITMORN_PATH, {"-e", text, "-i", "@DATA/TEXT"}, {"-e", text, "-i", text}, true, ""},
        // The tree is named after the file as the disc spells it.
        {BOXMORN_PATH, {"@DATA/DOCS/SAMPLE.CFB", "-o", "."}, {sample, "-o", "."}, false, "SAMPLE/"},
        {BOXMORN_PATH, {"@/data/docs/sample.cfb;1", "-o", "."}, {sample, "-o", "."}, false, "SAMPLE/"},
        {BOXMORN_PATH,
         {"-s", "@DATA/DOCS/SAMPLE.CFB", "-o", "."},
         {"-s", sample, "-o", "."},
         false,
         "SAMPLE/"},
    };
    for (const std::string& image : disc_.images) {
        for (const Case& c : cases) {
            const std::vector<std::string> arguments = test::onImage(c.onDisc, image);
            SCOPED_TRACE(traced(c.program, arguments));
            const Outcome fromDisc = run(c.program, arguments);
            const Outcome fromTree = run(c.program, c.plain);
            EXPECT_EQ(fromDisc.status, 0);
            EXPECT_EQ(fromDisc.err, "");
            EXPECT_EQ(fromDisc.out.empty(), !c.prints) << fromDisc.out;
            if (c.firstWritten.empty()) {
                EXPECT_EQ(fromDisc.written, Files());
            } else {
                ASSERT_FALSE(fromDisc.written.empty());
                EXPECT_TRUE(startsWith(fromDisc.written.begin()->first, c.firstWritten))
                    << fromDisc.written.begin()->first;
            }
            EXPECT_EQ(fromDisc.status, fromTree.status);
            EXPECT_EQ(fromDisc.out, fromTree.out);
            EXPECT_EQ(fromDisc.err, fromTree.err);
            EXPECT_EQ(fromDisc.written, fromTree.written);
        }
    }
}

TEST_F(ProgramsOnDisc, SayWhatTheyCannotFind) {
    const std::string image = disc_.images[0];
    const std::string pictData = tree("DATA/PICT/pict.dat");
    const std::string text = image + ":DATA/TEXT";
    const std::string itemData = tree("DATA/TEXT/item.dat");
    const std::string sample = tree("DATA/DOCS/SAMPLE.CFB");
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        int status;
        std::string out;  // boxmorn's, for a missing file
        std::string err;  // its first line, the only one; "" for none
    };
    const Case cases[] = {
        {PIXMORN_PATH,
         {"-p", image + ":DATA/NOPE"},
         1,
         "",
         "pixmorn: cannot open " + image + ":DATA/NOPE/pict.idx: No such file or directory"},
        {PIXMORN_PATH,
         {"-p", image + ":DATA/TEXT", "0"},
         1,
         "",
         "pixmorn: cannot open " + image + ":DATA/TEXT/pict.idx: No such file or directory"},
        {PIXMORN_PATH,
         {"-f", image + ":DATA/NOPE.PIC"},
         1,
         "",
         "pixmorn: cannot open " + image + ":DATA/NOPE.PIC: No such file or directory"},
        {PIXMORN_PATH,
         {"-f", image + ":DATA"},
         1,
         "",
         "pixmorn: cannot open " + image + ":DATA: Is a directory"},
        {PIXMORN_PATH, {"-f", image + ":"}, 1, "", "pixmorn: cannot open " + image + ":/: Is a directory"},
        {PIXMORN_PATH,
         {"-p", pictData + ":DATA/PICT"},
         1,
         "",
         "pixmorn: " + pictData + " is not a directory or a disc image"},
        {PIXMORN_PATH,
         {"-f", pictData + ":LANTERN.PIC"},
         1,
         "",
         "pixmorn: " + pictData + " is not a directory or a disc image"},
        {LITMORN_PATH,
         {"-e", image + ":DATA/NOPE", "-i", text},
         1,
         "",
         "litmorn: cannot open " + image + ":DATA/NOPE/itemloc.dat: No such file or directory"},
        {LITMORN_PATH,
         {"-e", text, "-i", image + ":DATA/PICT", "0"},
         1,
         "",
         "litmorn: cannot open " + image + ":DATA/PICT/item.dat: No such file or directory"},
        {LITMORN_PATH,
         {"-e", text, "-i", image + ":DATA/TEXT/item.dat"},
         1,
         "",
         "litmorn: cannot open " + image + ":DATA/TEXT/item.dat/item.dat: No such file or directory"},
        {LITMORN_PATH,
         {"-e", itemData + ":DATA/TEXT", "-i", text},
         1,
         "",
         "litmorn: " + itemData + " is not a directory or a disc image"},
        {BOXMORN_PATH,
         {image + ":DATA/DOCS/NOPE.CFB", "-o", "."},
         255,
         image + ":DATA/DOCS/NOPE.CFB not found\n",
         ""},
        {BOXMORN_PATH,
         {image + ":DATA/DOCS", "-o", "."},
         255,
         "",
         "boxmorn: cannot open " + image + ":DATA/DOCS: Is a directory"},
        // The top of the disc is named as pixmorn names a file there.
        {BOXMORN_PATH,
         {image + ":", "-o", "."},
         255,
         "",
         "boxmorn: cannot open " + image + ":/: Is a directory"},
        {BOXMORN_PATH,
         {image + ":/", "-o", "."},
         255,
         "",
         "boxmorn: cannot open " + image + ":/: Is a directory"},
        {BOXMORN_PATH,
         {image + ":DATA/TEXT/item.dat", "-o", "."},
         255,
         "",
         "boxmorn: " + image + ":DATA/TEXT/item.dat is not a compound file"},
        {BOXMORN_PATH,
         {sample + ":SAMPLE.CFB", "-o", "."},
         255,
         "",
         "boxmorn: " + sample + " is not a directory or a disc image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(traced(c.program, c.arguments));
        const Outcome outcome = run(c.program, c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(outcome.err.find('\n'), c.err.empty() ? std::string::npos : outcome.err.size() - 1);
        EXPECT_EQ(outcome.written, Files());
    }
}

// A cue sheet whose FILE names a FIFO, or a .bin whose cue sheet is one:
// libcdio's open of it would wait for a writer for good. Every program,
// allmorn too, refuses it at once, with its status for a source it cannot
// read, and writes nothing. A run that hangs all the same is killed after a
// minute, so that it fails here instead of stalling the tests.
TEST_F(ProgramsOnDisc, RefuseACueSheetThatNamesAFifo) {
    const std::string dir = work_.file("fifo");
    fs::create_directory(dir);
    ASSERT_EQ(::mkfifo((dir + "/disc.bin").c_str(), 0600), 0);
    const std::string cue = dir + "/disc.cue";
    test::writeBytes(cue, "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const std::string cueRefusal =
        cue + " is a cue sheet that names FILE \"disc.bin\", which is not a regular file or a block device\n";
    // Raw sectors, whose cue sheet of the same name is a FIFO.
    const std::string bin = work_.file("raw.bin");
    test::writeBytes(
        bin, std::string("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12) + std::string(4096, '\0'));
    ASSERT_EQ(::mkfifo(work_.file("raw.cue").c_str(), 0600), 0);
    const std::string binRefusal = bin + " holds raw CD sectors, but its cue sheet " + work_.file("raw.cue") +
                                   " is not a regular file\n";
    for (const auto& [image, refusal] : {std::pair{cue, cueRefusal}, std::pair{bin, binRefusal}}) {
        const std::pair<std::string, std::vector<std::string>> runs[] = {
            {PIXMORN_PATH, {"-p", image + ":DATA/PICT"}},
            {LITMORN_PATH, {"-e", image + ":DATA/TEXT", "-i", image + ":DATA/TEXT"}},
            {BOXMORN_PATH, {image + ":DATA/DOCS/SAMPLE.CFB", "-o", "."}},
            {ALLMORN_PATH, {image, "out"}},
        };
        for (const auto& [program, arguments] : runs) {
            SCOPED_TRACE(traced(program, arguments));
            const std::string runDir = work_.file("run" + std::to_string(++runs_));
            fs::create_directory(runDir);
            std::vector<std::string> guarded = {"-s", "KILL", "60", program};
            guarded.insert(guarded.end(), arguments.begin(), arguments.end());
            const test::ProgramRun run = test::runProgram("/usr/bin/timeout", guarded, runDir);
            // boxmorn ends every failed run with 255.
            EXPECT_EQ(run.status, program == BOXMORN_PATH ? 255 : 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, fs::path(program).filename().string() + ": " + refusal);
            EXPECT_EQ(test::filesBelow(runDir), Files());
        }
    }
}

TEST_F(ProgramsOnDisc, AnArgumentThatNamesSomethingIsThatThing) {
    const std::string text = tree("DATA/TEXT");
    const std::string sample = tree("DATA/DOCS/SAMPLE.CFB");
    // Beside a copy of the image "disc.iso" stands a copy of a file or
    // directory of the tree under the whole name "disc.iso:NAME". The disc
    // holds no NAME at its top: only what stands under the whole name can
    // be read, and what a program writes from it is named after all of it.
    struct Case {
        std::string program;
        std::string name;      // after "disc.iso:"
        std::string treePath;  // what stands under the whole name
        std::vector<std::string> arguments;
        std::vector<std::string> plain;
    };
    const Case cases[] = {
        {PIXMORN_PATH,
         "LANTERN.PIC",
         "DATA/LANTERN.PIC",
         {"-f", "disc.iso:LANTERN.PIC"},
         {"-f", "LANTERN.PIC"}},
        {LITMORN_PATH,
         "TEXT",
         "DATA/TEXT",
         {"-e", "disc.iso:TEXT", "-i", "disc.iso:TEXT"},
         {"-e", text, "-i", text}},
        {BOXMORN_PATH,
         "SAMPLE.CFB",
         "DATA/DOCS/SAMPLE.CFB",
         {"disc.iso:SAMPLE.CFB", "-o", "."},
         {sample, "-o", "."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(traced(c.program, c.arguments));
        const Outcome outcome =
            run(c.program, c.arguments,
                {{"disc.iso", disc_.images[0]}, {"disc.iso:" + c.name, tree(c.treePath)}});
        const Outcome plain = run(c.program, c.plain);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(outcome.out.empty() && outcome.written.empty()) << "it read nothing";
        EXPECT_EQ(outcome.out, plain.out);
        Files renamed;
        for (const auto& [path, bytes] : plain.written) renamed["disc.iso:" + path] = bytes;
        EXPECT_EQ(outcome.written, renamed);
    }
}

}  // namespace
}  // namespace morn
