// The command line: arguments, messages and exit statuses.
#include "command_line.h"
#include "cfb_builder.h"
#include "run_program.h"
#include "test_support.h"

namespace morn::box {

namespace {

struct Parsed {
    bool ok;
    std::string input;
    std::string outputDir;
    bool skip;
    int count;
    bool operator==(const Parsed&) const = default;
};

Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "boxmorn");
    CommandState state;
    bool ok = parseArguments(static_cast<int>(args.size()), args.data(), state);
    return {ok, state.inputPath, state.outputDir, state.skipFirstByte, state.fileNameCount};
}

TEST(ParseArgumentsTest, Table) {
    struct Case {
        std::vector<const char*> args;
        Parsed expected;
    };
    const Case cases[] = {
        {{}, {false, "", "./", false, 0}},
        {{"-s"}, {false, "", "./", true, 0}},
        {{"-o", "out"}, {false, "", "out", false, 0}},
        {{"f.cfb"}, {true, "f.cfb", "./", false, 1}},
        {{"-s", "f.cfb", "-o", "out"}, {true, "f.cfb", "out", true, 1}},
        {{"f.cfb", "g.cfb"}, {true, "f.cfb", "./", false, 2}},
        {{"f", "-o", "a", "-o", "b"}, {true, "f", "b", false, 1}},
        {{"f", "-o", "-s"}, {true, "f", "-s", false, 1}},
        {{"f", "-output", "x", "-strip"}, {true, "f", "x", true, 1}},
        {{"f", "-x", "-O", "-S", "-"}, {true, "f", "./", false, 1}},
        {{"/abs/f.cfb", "/s"}, {true, "/abs/f.cfb", "./", false, 2}},
        {{"f", "-o"}, {false, "f", "./", false, 1}},
        {{"f", "-o", ""}, {true, "f", "", false, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.args), c.expected) << ::testing::PrintToString(c.args);
}

TEST(OutputPrefixTest, AppendsSlashUnlessPresent) {
    EXPECT_EQ(outputPrefix("out"), "out/");
    EXPECT_EQ(outputPrefix("out/"), "out/");
    EXPECT_EQ(outputPrefix("./"), "./");
    EXPECT_EQ(outputPrefix(""), "");
}

class BoxmornRunTest : public ScratchDir {
protected:
    // Runs the built program in the scratch directory.
    test::ProgramRun run(const std::vector<std::string>& arguments) {
        return test::runProgram(BOXMORN_BINARY, arguments, root.string());
    }
};

TEST_F(BoxmornRunTest, MessagesAndStatuses) {
    const std::string usage = "Usage: boxmorn <filename> [-o <outdir>] [-s]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    writeFile("plain.txt", {'n', 'o'});
    std::filesystem::create_directory(path("adir"));
    const Case cases[] = {
        {{}, 255, "", usage},
        {{"-s", "-o", "out"}, 255, "", usage},
        {{"x.cfb", "-o"}, 255, "", usage},
        {{"missing.cfb", "-o", "out"}, 255, "missing.cfb not found\n", ""},
        {{"adir"}, 0, "", ""},
        {{"plain.txt"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::ProgramRun result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(listTree(root.string()).size(), 2u) << "nothing was created besides plain.txt and adir";
}

TEST_F(BoxmornRunTest, ExportsIntoOutputDirectory) {
    std::filesystem::copy_file(fixturePath("tree.cfb"), path("tree.cfb"));
    test::ProgramRun result = run({"-o", "deep/er", "tree.cfb", "-s"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(listTree(path("deep/er/tree"))["Info"], "info");
}

// A skipped stream is named on standard error; the status stays 0.
TEST_F(BoxmornRunTest, SkipsAreNamedOnStandardError) {
    CfbBuilder builder;
    uint32_t broken = builder.addStream(u"broken", patternBytes(6000, 1));
    builder.setChildren(0, {broken, builder.addStream(u"fine", {'f'})});
    builder.fatOverrides[builder.entries[broken].startSector + 2] = builder.entries[broken].startSector;
    writeFile("d.cfb", builder.build());
    test::ProgramRun result = run({"d.cfb", "-o", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boxmorn: skipped out/d/broken: its sector chain is damaged\n");
    EXPECT_EQ(listTree(path("out")), (std::map<std::string, std::string>{{"d/", ""}, {"d/fine", "f"}}));
}

}  // namespace

}  // namespace morn::box
