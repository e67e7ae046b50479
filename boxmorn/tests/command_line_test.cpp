// The command line: arguments, messages and exit statuses.
#include "command_line.h"

#include <sys/stat.h>

#include "compound_file_builder.h"
#include "run_program.h"
#include "terminal_run.h"
#include "test_support.h"

namespace morn::box {

namespace {

// What one command line comes to, in a form a table row can spell out. The defaulted comparison
// checks every field, so a row must also state the values left when parsing fails.
struct Parsed {
    bool ok;
    std::string input;
    std::string outputDir;
    bool skip;
    int count;
    bool operator==(const Parsed&) const = default;
};

// Puts the program name in front, as main gets it, so the rows list only real arguments. The list
// is taken by value, so the insertion leaves the table's own row unchanged for the failure
// message.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "boxmorn");
    BoxmornCommand command = parseBoxmornCommand(static_cast<int>(args.size()), args.data());
    return {command.action == CommandAction::Run, command.inputPath, command.outputDir, command.skipFirstByte,
            command.fileNameCount};
}

TEST(ParseBoxmornCommandTest, Table) {
    struct Case {
        std::vector<const char*> args;
        Parsed expected;
    };
    // The first file name is kept and later ones only counted; a repeated -o takes the last
    // directory. -o takes whatever follows as its value, so in "f -o -s" the directory is "-s" and
    // skipping stays off. -output and -strip work like -o and -s, while unknown or upper-case
    // options are passed over. "/s" is a second file name, not an option. A final -o without a
    // value fails even though an input was given, but an empty value is accepted.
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
    // The argument list is printed because Parsed has no printer, so a mismatch alone would not
    // tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(parse(c.args), c.expected) << ::testing::PrintToString(c.args);
}

// An empty directory must stay empty: a slash added to it would turn the current directory into
// the root of the file system.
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

// An input that cannot be exported gets one line that says why and 255,
// and nothing is created; "not found" stays on standard output, where
// scripts have always read it.
TEST_F(BoxmornRunTest, MessagesAndStatuses) {
    const std::string usage = "Usage: boxmorn <filename> [-o <outdir>] [-s]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    writeFile("plain.txt", {'n', 'o'});
    writeFile("empty.cfb", {});
    // 600 bytes still hold the whole 512-byte header. Its signature is left intact, so the file is
    // taken for a compound file and called damaged, where plain.txt is called no compound file.
    std::vector<uint8_t> damaged = CfbBuilder().build();
    damaged.resize(600);
    damaged[30] = 7;  // no sector size a compound file has
    writeFile("damaged.cfb", damaged);
    std::filesystem::create_directory(path("adir"));
    // Nothing writes to this fifo, so a plain blocking open for reading would hang the run; its
    // row also shows that the program does not wait there.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // Usage is shown when no file name is left or -o lacks its value. A path that leads through a
    // plain file counts as not found, just like a missing name. The rows with --help and --version
    // show that neither is an option: the first goes on to look for its file, the second ends in
    // the usage line for want of one.
    const Case cases[] = {
        {{}, 255, "", usage},
        {{"-s", "-o", "out"}, 255, "", usage},
        {{"x.cfb", "-o"}, 255, "", usage},
        {{"missing.cfb", "-o", "out"}, 255, "missing.cfb not found\n", ""},
        {{"plain.txt/x.cfb"}, 255, "plain.txt/x.cfb not found\n", ""},
        {{"adir"}, 255, "", "boxmorn: adir is a directory, not a compound file\n"},
        {{"plain.txt"}, 255, "", "boxmorn: plain.txt is not a compound file\n"},
        {{"empty.cfb"}, 255, "", "boxmorn: empty.cfb is empty\n"},
        {{"damaged.cfb", "-o", "out"},
         255,
         "",
         "boxmorn: damaged.cfb is a damaged compound file: its header or its directory cannot be read\n"},
        {{"fifo"}, 255, "", "boxmorn: fifo is not a regular file\n"},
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
    // With the fifo gone, the four entries counted next are plain.txt, empty.cfb, damaged.cfb and
    // adir. An "out" left by one of the -o rows would make a fifth.
    std::filesystem::remove(path("fifo"));
    EXPECT_EQ(test::readTree(root.string()).size(), 4u) << "nothing was created besides the inputs";
}

// Whatever keeps a stream from its file ends the run with 2 and a line for
// it; where permissions matter the program runs as an ordinary user.
TEST_F(BoxmornRunTest, WriteFailuresEndWithTwo) {
    std::filesystem::copy_file(fixturePath("tree.cfb"), path("tree.cfb"));
    writeFile("plain.txt", {'n', 'o'});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The input is readable here, so a failure gives 2 and not 255. The wording depends on where
    // the plain file stands: as the output directory itself it cannot be opened, and in the middle
    // of the path the next level, plain.txt/sub, cannot be created.
    const Case cases[] = {
        {{"tree.cfb", "-o", "plain.txt"},
         2,
         "boxmorn: cannot open directory plain.txt: Not a directory: nothing exported\n"},
        {{"tree.cfb", "-o", "plain.txt/sub/deeper"},
         2,
         "boxmorn: cannot create directory plain.txt/sub: Not a directory: nothing exported\n"},
        {{"tree.cfb", "-o", "fine"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::ProgramRun result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }

    // As an ordinary user: an input that cannot be read, a path that cannot
    // be searched (no longer "not found"), an output directory that cannot
    // be made, and storages that cannot be made in an earlier export.
    std::filesystem::permissions(root, std::filesystem::perms::all);
    // The content does not matter, since the open fails first; were the file readable, the message
    // would say that it is empty.
    writeFile("secret.cfb", {});
    std::filesystem::permissions(path("secret.cfb"), std::filesystem::perms::none);
    std::filesystem::create_directory(path("locked"));
    // Copied in before the permissions are taken away, as an ordinary user could not do it
    // afterwards.
    std::filesystem::copy_file(fixturePath("tree.cfb"), path("locked/tree.cfb"));
    std::filesystem::permissions(path("locked"), std::filesystem::perms::none);
    std::filesystem::create_directories(path("readonly"));
    std::filesystem::permissions(
        path("readonly"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                              std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // Stands for the root directory of an earlier export of tree.cfb. Because it exists already,
    // the export enters it and fails only at the elements inside.
    std::filesystem::create_directories(path("frozen/tree"));
    std::filesystem::permissions(path("frozen"), std::filesystem::perms::all);
    // Others may list and enter this directory but not add to it, so opening it works and each new
    // file or directory in it is refused.
    std::filesystem::permissions(path("frozen/tree"),
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // In the last row the streams of the root are named before its storages. A skipped storage
    // counts the streams at all depths below it: sub has big, zero, edge4095, edge4096 and
    // deeper/y, which makes 5. The storage "empty" holds none, so its line has no count.
    const Case unprivileged[] = {
        {{"secret.cfb"}, 255, "boxmorn: cannot open secret.cfb: Permission denied\n"},
        {{"locked/tree.cfb"}, 255, "boxmorn: cannot open locked/tree.cfb: Permission denied\n"},
        {{"tree.cfb", "-o", "readonly/out"},
         2,
         "boxmorn: cannot create directory readonly/out: Permission denied: nothing exported\n"},
        {{"tree.cfb", "-o", "frozen"},
         2,
         "boxmorn: skipped frozen/tree/_Same~2: Permission denied\n"
         "boxmorn: skipped frozen/tree/_Same: Permission denied\n"
         "boxmorn: skipped frozen/tree/_Info: Permission denied\n"
         "boxmorn: skipped frozen/tree/a.txt: Permission denied\n"
         "boxmorn: skipped frozen/tree/日本: Permission denied (1 stream in it not exported)\n"
         "boxmorn: skipped frozen/tree/sub: Permission denied (5 streams in it not exported)\n"
         "boxmorn: skipped frozen/tree/empty: Permission denied\n"},
    };
    for (const Case& c : unprivileged) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The superuser passes permission checks, so under root these rows would export instead of
        // failing.
        test::ProgramRun result = test::runProgramWithoutPrivileges(BOXMORN_BINARY, c.args, root.string());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // An ordinary user cannot remove the file inside a directory without permissions, so they are
    // given back before the scratch directory is cleared.
    std::filesystem::permissions(path("locked"), std::filesystem::perms::all);
}

// Options may stand on both sides of the file name, and both missing levels of deep/er are made.
// The name "Info" shows that -s took effect, as the same stream is "_Info" without it. A missing
// file would read as an empty string and fail the comparison.
TEST_F(BoxmornRunTest, ExportsIntoOutputDirectory) {
    std::filesystem::copy_file(fixturePath("tree.cfb"), path("tree.cfb"));
    test::ProgramRun result = run({"-o", "deep/er", "tree.cfb", "-s"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(test::readTree(path("deep/er/tree"))["Info"], "info");
}

// A skipped stream is named on standard error, and the status says so.
TEST_F(BoxmornRunTest, SkipsAreNamedOnStandardError) {
    CfbBuilder builder;
    // 6000 bytes are above the 4096-byte limit for the mini stream, so the data lies in ordinary
    // sectors with a chain in the FAT that can be broken.
    uint32_t broken = builder.addStream(u"broken", patternBytes(6000, 1));
    builder.setChildren(0, {broken, builder.addStream(u"fine", {'f'})});
    // Links the third sector of the chain back to the first, so following it goes round through
    // three sectors and never reaches an end.
    builder.fatOverrides[builder.entries[broken].startSector + 2] = builder.entries[broken].startSector;
    writeFile("d.cfb", builder.build());
    test::ProgramRun result = run({"d.cfb", "-o", "out"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "boxmorn: skipped out/d/broken: its sector chain is damaged\n");
    // The broken stream leaves neither a partial nor a temporary file, and its sibling is still
    // exported.
    EXPECT_EQ(test::readTree(path("out")), (std::map<std::string, std::string>{{"d/", ""}, {"d/fine", "f"}}));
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
    // Type 3 is neither storage (1) nor stream (2), so each entry costs one message line. Counting
    // from 10000 keeps the names equally long, L10000 to L15999.
    for (int n = 0; n < 6000; ++n) {
        std::u16string name = u"L";
        for (char digit : std::to_string(10000 + n)) name.push_back(static_cast<char16_t>(digit));
        children.push_back(builder.add(name, 3));
    }
    // The last character of the name is a single digit, so the count must not go above 10. Each
    // stream gets its own pattern, which lets the check on S09 tell it from the others.
    for (int n = 0; n < 10; ++n) {
        std::u16string name = u"S0";
        name.push_back(static_cast<char16_t>(u'0' + n));
        children.push_back(builder.addStream(name, patternBytes(5000, static_cast<uint8_t>(n))));
    }
    builder.setChildren(0, children);
    writeFile("big.cfb", builder.build());

    // Each skip line has 62 characters, about 372,000 in all, far more than a terminal buffers.
    // The program therefore blocks in its messages until reading starts, and more than a second
    // has passed when it reaches the streams.
    test::TerminalRun result = test::runOnTerminal(BOXMORN_BINARY, {"big.cfb"}, root.string(),
                                                   std::chrono::milliseconds(1500), true);
    // The skipped elements alone cause the 2; the streams are written in full.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(test::readBytes(path("big/S09")), test::textOf(patternBytes(5000, 9)));
    const std::string lastSkip = "boxmorn: skipped ./big/L15999: neither a stream nor a storage\n";
    size_t progressStart = result.terminal.find(lastSkip);
    ASSERT_NE(progressStart, std::string::npos) << result.terminal.substr(0, 200);
    // Only what follows the last skip line is examined. It must begin with the progress line, name
    // all 10 streams as the total, and end with the line erased.
    std::string progress = result.terminal.substr(progressStart + lastSkip.size());
    EXPECT_EQ(progress.rfind("\rboxmorn: ", 0), 0u) << progress;
    EXPECT_NE(progress.find(" of 10 streams, "), std::string::npos) << progress;
    EXPECT_TRUE(test::endsWithErasedLine(progress)) << progress;

    // The same input read without a pause: the skip lines come as before, but the run is too short
    // for a progress line.
    result =
        test::runOnTerminal(BOXMORN_BINARY, {"big.cfb"}, root.string(), std::chrono::milliseconds(0), true);
    EXPECT_EQ(result.status, 2);
    // Skip lines also begin with "boxmorn: ", so it is the carriage return right before it that
    // marks a progress line.
    EXPECT_EQ(result.terminal.find("\rboxmorn: "), std::string::npos);
}

}  // namespace

}  // namespace morn::box
