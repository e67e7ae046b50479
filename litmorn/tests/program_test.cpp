// build/litmorn as a whole: the command line, the lines it prints for
// items built token by token, and how a run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "litmorn_test_support.h"
#include "terminal_run.h"

namespace morn {
namespace {

const std::string kUsage = "Usage: litmorn [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n";

// Items padded to 64 bytes each, so that archives of equally many items
// share one location file and can be mixed with -e and -i.
void writePaddedArchive(const std::string& dir, const std::vector<std::string>& texts) {
    ItemArchiveWriter archive;
    for (const std::string& text : texts) {
        Bytes item = test::encodeText(text);
        item.resize(64, 0);
        archive.add(item);
    }
    archive.write(dir);
}

struct CommandCase {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
};

TEST(LitmornProgram, CommandLine) {
    test::TempDir work;
    writePaddedArchive(work.path(), {"root0", "root1"});
    ::mkdir(work.file("enc").c_str(), 0755);
    writePaddedArchive(work.file("enc"), {"enc0", "enc1"});
    ::mkdir(work.file("-x").c_str(), 0755);
    writePaddedArchive(work.file("-x"), {"dash0"});
    ::mkdir(work.file("empty").c_str(), 0755);
    test::writeArchive(work.file("empty"), {});
    // A directory given as "x\" already ends in a separator: the path is
    // the file "x\itemloc.dat", nothing is added.
    ItemArchiveWriter pointsAtRoot;
    pointsAtRoot.addRecord(0, 64);
    test::writeBytes(work.file("x\\itemloc.dat"), pointsAtRoot.locationBytes());
    // No regular files: a directory yields no bytes, a FIFO without a writer
    // would stall the open.
    ::mkdir(work.file("isdir").c_str(), 0755);
    ::mkdir(work.file("isdir/itemloc.dat").c_str(), 0755);
    ::mkdir(work.file("fifo").c_str(), 0755);
    ::mkfifo(work.file("fifo/itemloc.dat").c_str(), 0644);

    const std::string selectFailed = "litmorn: itemSelect() failed\n";
    const std::string openFailed = "litmorn: itemOpen() failed\n";
    const CommandCase cases[] = {
        {{}, "root0\nroot1\n", "", 0},
        {{"1"}, "root1\n", "", 0},
        {{"1abc"}, "root1\n", "", 0},
        {{"-e", "enc", "-i", "enc"}, "enc0\nenc1\n", "", 0},
        {{"-i", "enc/", "-e", "enc/", "1"}, "enc1\n", "", 0},
        {{"-eanything", "enc", "-iwhatever", "enc", "0"}, "enc0\n", "", 0},
        {{"-e", "nowhere", "-e", "enc", "-i", "nowhere", "-i", "enc", "0"}, "enc0\n", "", 0},
        {{"-e", "enc", "-i", ""}, "root0\nroot1\n", "", 0},
        {{"-i", "enc"}, "enc0\nenc1\n", "", 0},
        {{"-e", "-x", "-i", "-x"}, "dash0\n", "", 0},
        {{"-e", "x\\"}, "root0\n", "", 0},
        {{"-e", "empty", "-i", "empty"}, "", "", 0},
        {{"-e", "empty", "-i", "empty", "0"}, "", selectFailed, 1},
        {{"2"}, "", selectFailed, 1},
        {{"134217728"}, "", selectFailed, 1},
        {{"99999999999999999999"}, "", selectFailed, 1},
        {{"-e", "nowhere"}, "", openFailed, 1},
        {{"-i", "nowhere", "0"}, "", openFailed, 1},
        {{"-e", "isdir"}, "", openFailed, 1},
        {{"-e", "fifo", "0"}, "", openFailed, 1},
        {{"-i", "enc", "-e", "empty"}, "", "", 0},
        {{"7", "8"}, "", kUsage, 1},
        {{"0", "-e", "enc"}, "", kUsage, 1},
        {{"abc"}, "", kUsage, 1},
        {{"+7"}, "", kUsage, 1},
        {{"-7"}, "", kUsage, 1},
        {{"-"}, "", kUsage, 1},
        {{"-x"}, "", kUsage, 1},
        {{""}, "", kUsage, 1},
        {{"-e"}, "", kUsage, 1},
        {{"-e", "enc", "-i"}, "", kUsage, 1},
        {{"--help", "0"}, "", kUsage, 1},
        {{"0", "--version"}, "", kUsage, 1},
        {{"--helpme"}, "", kUsage, 1},
    };
    for (const CommandCase& test : cases) {
        std::string shown;
        for (const std::string& argument : test.arguments) shown += " '" + argument + "'";
        test::ProgramRun run = test::runLitmorn(work.path(), test.arguments);
        EXPECT_EQ(run.out, test.out) << "litmorn" << shown;
        EXPECT_EQ(run.err, test.err) << "litmorn" << shown;
        EXPECT_EQ(run.status, test.status) << "litmorn" << shown;
    }
}

// Standard error on a terminal: a whole-archive run held up for over a
// second by its standard output (a pipe not read for 1.5 s) shows the
// progress line and erases it at the end; a short run draws nothing. The
// articles themselves come out unchanged.
TEST(LitmornProgram, ProgressLineOnATerminal) {
    test::TempDir work;
    std::vector<Bytes> items;
    std::string expected;
    for (int n = 0; n < 200; ++n) {
        std::string text = test::unrepeatingText(2000) + std::to_string(n);
        items.push_back(test::encodeText(text));
        expected += text + "\n";
    }
    test::writeArchive(work.path(), items);

    test::TerminalRun run =
        test::runOnTerminal(LITMORN_PATH, {}, work.path(), std::chrono::milliseconds(1500));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == expected);
    EXPECT_EQ(run.terminal.rfind("\rlitmorn: ", 0), 0u) << run.terminal;
    EXPECT_NE(run.terminal.find(" of 200 articles, "), std::string::npos) << run.terminal;
    EXPECT_TRUE(test::endsWithErasedLine(run.terminal)) << run.terminal;

    run = test::runOnTerminal(LITMORN_PATH, {}, work.path(), std::chrono::milliseconds(0));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.terminal, "");
}

struct TokenItem {
    std::vector<Token> tokens;
    int32_t decodedLength;
    std::string line;
};

// Prints the items with an all-items run and checks each line.
void expectLines(const std::vector<TokenItem>& items) {
    test::TempDir work;
    std::vector<Bytes> stored;
    std::string expected;
    for (const TokenItem& item : items) {
        stored.push_back(encodeTokens(item.tokens, item.decodedLength).bytes);
        expected += item.line + "\n";
    }
    test::writeArchive(work.path(), stored);
    test::ProgramRun run = test::runLitmorn(work.path(), {});
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Each item is one match of distance d as its first symbol. Decoding starts
// at window position 612, inside the dictionary; behind it lie dictionary
// positions 611..0, then the fill 0x40 from 4095 down to 1321, then the
// dictionary's end from 1320 (its final 0x00) down to 612. Each item starts
// from a freshly primed window, whatever the one before it wrote.
TEST(LitmornProgram, FirstMatchReadsTheDictionaryWindow) {
    expectLines({
        {{matchToken(3, 611)}, 3, "<TO"},        // position 0
        {{matchToken(3, 527)}, 3, "\x81\xcb<"},  // a double-byte character
        {{matchToken(3, 0)}, 3, "000"},          // the byte just behind, repeated
        {{matchToken(3, 4095)}, 3, "11:"},       // position 612, read before overwritten
        {{matchToken(3, 612)}, 3, "@<T"},        // the last fill byte, then wrap to 0
        {{matchToken(3, 2000)}, 3, "@@@"},
        {{matchToken(3, 3386)}, 3, "@@@"},              // position 1321, the first fill byte
        {{matchToken(3, 3387)}, 3, "\\x00@@"},          // position 1320, the final zero byte
        {{matchToken(3, 3389)}, 3, "\\x0a\\x00\\x00"},  // position 1318
    });
}

TEST(LitmornProgram, LeadBytesPairAcrossSymbolsAndDieWithTheItem) {
    expectLines({
        // A literal lead byte, its trail byte the first of a match.
        {{literalToken(0x82), matchToken(3, 499)}, 4, "\x82\x40\x81\x40"},
        // A match that ends on a lead byte, the next match brings its trail.
        {{matchToken(3, 501), matchToken(3, 501)}, 6, "\\n\x81\x40\x81\x40"},
        // Lead bytes left waiting at the end of a literal and of a match.
        {{literalToken('A'), literalToken(0x82)}, 2, "A"},
        {{matchToken(3, 501)}, 3, "\\n"},
        // ...and not paired with the next item's first byte.
        {{literalToken(0x40)}, 1, "@"},
    });
}

TEST(LitmornProgram, ItemLengthEdges) {
    expectLines({
        {{}, 0, ""},
        // A final match is printed whole, past the decoded length.
        {{literalToken('x'), matchToken(3, 612)}, 2, "x<TO"},
        // Nothing is decoded for a length of 0, whatever the stream holds.
        {{literalToken('y')}, 0, ""},
        {{literalToken('z')}, 1, "z"},
    });
}

// A stream that ends inside a symbol still ends its line, and the run goes
// on with the next item.
TEST(LitmornProgram, EarlyEndOfStreamKeepsTheLineAndTheRun) {
    EncodedItem cut = encodeTokens(
        {literalToken('a'), literalToken('b'), literalToken('c'), matchToken(10, 614), literalToken('d')},
        14);
    cut.bytes.resize(kItemHeaderSize + cut.tokenStartBits[3] / 8 + 1);
    test::TempDir work;
    test::writeArchive(work.path(), {cut.bytes, test::encodeText("next")});
    test::ProgramRun run = test::runLitmorn(work.path(), {});
    EXPECT_EQ(run.out, "abc\nnext\n");
    EXPECT_EQ(run.status, 0);
    run = test::runLitmorn(work.path(), {"0"});
    EXPECT_EQ(run.out, "abc\n");
    EXPECT_EQ(run.status, 0);
}

// "item.dat" ends inside item 1: its line is cut short, and item 2, whose
// bytes are all there, is never reached.
TEST(LitmornProgram, TruncatedDataFileEndsTheRunAfterTheItemCutShort) {
    std::string longText = test::unrepeatingText(2000);
    Bytes first = test::encodeText("first");
    Bytes third = test::encodeText("third");
    Bytes longItem = test::encodeText(longText);
    ASSERT_GT(longItem.size(), 1000u);
    uint32_t firstSize = static_cast<uint32_t>(first.size());
    uint32_t longOffset = firstSize + static_cast<uint32_t>(third.size());
    ItemArchiveWriter archive;
    archive.add(first);
    archive.addRecord(longOffset, static_cast<uint32_t>(longItem.size()));
    archive.addRecord(firstSize, static_cast<uint32_t>(third.size()));
    archive.addData(third);
    archive.addData(Bytes(longItem.begin(), longItem.begin() + 700));
    test::TempDir work;
    ASSERT_TRUE(archive.write(work.path()));

    test::ProgramRun run = test::runLitmorn(work.path(), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.out.rfind("first\n", 0), 0u);
    std::string partial = run.out.substr(6);
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial.find('\n'), partial.size() - 1) << "exactly one more line";
    partial.pop_back();
    EXPECT_GT(partial.size(), 400u);
    EXPECT_LT(partial.size(), longText.size());
    EXPECT_EQ(longText.compare(0, partial.size(), partial), 0);
    EXPECT_EQ(test::runLitmorn(work.path(), {"2"}).out, "third\n");
}

TEST(LitmornProgram, FailedWriteToStandardOutputIsAnError) {
    test::TempDir work;
    test::writeArchive(work.path(), {test::encodeText("some text")});
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"0"}}) {
        test::ProgramRun run = test::runLitmorn(work.path(), arguments, "/dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "litmorn: write error: No space left on device\n");
    }
}

}  // namespace
}  // namespace morn
