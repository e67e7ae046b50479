// The command line: arguments, messages and exit statuses.
#include "command_line.h"
#include "compound_file_builder.h"
#include "run_program.h"
#include "terminal_run.h"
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
        {{"--help", "missing.cfb"}, 255, "missing.cfb not found\n", ""},
        {{"--version", "-s"}, 255, "", usage},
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

TEST_F(BoxmornRunTest, HelpAndVersion) {
    test::ProgramRun result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: boxmorn <filename> [-o <outdir>] [-s]\n", 0), 0u) << result.out;
    for (const char* option : {"\n  -o ", "\n  -s ", "\n  --help ", "\n  --version "})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;

    result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "boxmorn (morn) " MORN_VERSION "\n");
    EXPECT_NE(result.out.find("License MIT"), std::string::npos);
}

// Standard error on a terminal: an export held up for over a second (6000
// lines about elements that are neither stream nor storage fill the
// terminal, which is not read for 1.5 s) shows the progress line while it
// writes its streams, and erases it at the end; a short export draws
// nothing. Standard output, on the same terminal here, does not keep the
// line away.
TEST_F(BoxmornRunTest, ProgressLineOnATerminal) {
    CfbBuilder builder;
    std::vector<uint32_t> children;
    for (int n = 0; n < 6000; ++n) {
        std::u16string name = u"L";
        for (char digit : std::to_string(10000 + n)) name.push_back(static_cast<char16_t>(digit));
        children.push_back(builder.add(name, 3));
    }
    for (int n = 0; n < 10; ++n) {
        std::u16string name = u"S0";
        name.push_back(static_cast<char16_t>(u'0' + n));
        children.push_back(builder.addStream(name, patternBytes(5000, static_cast<uint8_t>(n))));
    }
    builder.setChildren(0, children);
    writeFile("big.cfb", builder.build());

    test::TerminalRun result = test::runOnTerminal(BOXMORN_BINARY, {"big.cfb"}, root.string(),
                                                   std::chrono::milliseconds(1500), true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::readBytes(path("big/S09")), asString(patternBytes(5000, 9)));
    const std::string lastSkip = "boxmorn: skipped ./big/L15999: neither a stream nor a storage\n";
    size_t progressStart = result.terminal.find(lastSkip);
    ASSERT_NE(progressStart, std::string::npos) << result.terminal.substr(0, 200);
    std::string progress = result.terminal.substr(progressStart + lastSkip.size());
    EXPECT_EQ(progress.rfind("\rboxmorn: ", 0), 0u) << progress;
    EXPECT_NE(progress.find(" of 10 streams, "), std::string::npos) << progress;
    EXPECT_TRUE(test::endsWithErasedLine(progress)) << progress;

    result =
        test::runOnTerminal(BOXMORN_BINARY, {"big.cfb"}, root.string(), std::chrono::milliseconds(0), true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.terminal.find("\rboxmorn: "), std::string::npos);
}

}  // namespace

}  // namespace morn::box
