// allmorn as a user runs it: a whole sample disc, damaged input, the
// command line, and where it may and may not write.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "allmorn_main.h"
#include "allmorn_test_support.h"
#include "compound_file.h"
#include "compound_file_builder.h"
#include "gaiji_table.h"
#include "page_frame.h"
#include "temp_dir.h"
#include "terminal_run.h"
#include "zim_output.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::fileExists;
using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;
using test::SampleDiscTest;

// A text shorter than the prefix is no error: compare takes what there is, and the lengths then
// differ, so the result is false. An empty prefix matches every text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The length check has to come first. With a text shorter than the suffix, the subtraction would
// wrap round to a huge position, and compare throws for a position past the end.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Status 2 means the run went through but something on the disc failed, while the refusals further
// down give 1. Standard error stays empty here because a damaged item is told in the summary on
// standard output and in the report.
TEST_F(SampleDiscTest, DamagedItemIsReportedAndEverythingElseExported) {
    EXPECT_EQ(run_->status, 2) << run_->err;
    EXPECT_EQ(run_->err, "");
    EXPECT_NE(run_->out.find("1 failed"), std::string::npos) << run_->out;
    // Items count from 0, so item 5 is the last of the six in the archive, and the loop below over
    // 0 to 4 covers all the others.
    EXPECT_NE(report().find("item 5 of DATA/TEXT/itemloc.dat: its bit stream ends early"), std::string::npos)
        << report();
    EXPECT_NE(report().find("Failed (1):"), std::string::npos) << report();
    // A failed item may leave neither a text nor a page behind, not even a partly written one.
    EXPECT_FALSE(fileExists(out() + "/articles/DATA/TEXT/5.txt"));
    EXPECT_FALSE(fileExists(out() + "/articles/DATA/TEXT/5.html"));
    for (int item = 0; item < 5; ++item) {
        EXPECT_TRUE(fileExists(out() + "/articles/DATA/TEXT/" + std::to_string(item) + ".txt")) << item;
    }
}

// What is expected is not stored anywhere: pixmorn itself is run on the same sample pictures, and
// its output tree is compared with what allmorn put under pictures/. A change to both programs
// alike therefore passes here.
TEST_F(SampleDiscTest, PicturesEqualPixmornsAndEveryEmfHasItsSvg) {
    TempDir pixmornDir;
    ProgramRun pixmorn =
        test::runTool(PIXMORN_PATH, {"-p", test::kSourceDir + "/samples/pictures"}, pixmornDir.path());
    ASSERT_EQ(pixmorn.status, 0) << pixmorn.err;
    std::map<std::string, std::string> expected = readTree(pixmornDir.path());
    // Without this check an empty tree from pixmorn would let the loop below pass without
    // comparing anything.
    ASSERT_EQ(expected.size(), 4u);
    std::map<std::string, std::string> written = readTree(out() + "/pictures/DATA/PICT");
    for (const auto& [name, bytes] : expected) {
        // A picture that was not written shows up as a mismatch: operator[] adds an empty string
        // for a missing name, and that differs from pixmorn's bytes.
        EXPECT_EQ(written[name], bytes) << name;
        if (!endsWith(name, ".emf")) continue;
        // The four characters of ".emf" are cut off before ".svg" goes on, so the SVG is looked
        // for beside its EMF under the same stem.
        std::string svg = name.substr(0, name.size() - 4) + ".svg";
#ifdef MORN_HAVE_EMF2SVG
        EXPECT_TRUE(startsWith(written[svg], "<?xml")) << svg;
#else
        // count is used here and not operator[], which would add the very name that has to be
        // absent.
        EXPECT_EQ(written.count(svg), 0u);
#endif
    }
    EXPECT_TRUE(fileExists(out() + "/pictures/DATA/PICT/index.html"));
}

// The articles are checked twice, against what litmorn decodes from the same archive and against
// the source files of the samples. The first ties the two programs together, and the second
// catches a mistake that both might share.
TEST_F(SampleDiscTest, ArticlesAreTheUtf8OfWhatLitmornDecodes) {
    std::string textDir = disc() + "/DATA/TEXT";
    ProgramRun litmorn = test::runTool(LITMORN_PATH, {"-e", textDir, "-i", textDir});
    ASSERT_EQ(litmorn.status, 0) << litmorn.err;
    std::vector<std::string> decoded = test::lines(litmorn.out);
    // One line of output for each item, the damaged sixth among them. That line is counted but not
    // compared, as the loop stops at item 4.
    ASSERT_EQ(decoded.size(), 6u);
    for (int item = 0; item < 5; ++item) {
        // The samples hold no byte litmorn escapes but CR LF.
        std::string line = test::replaceAll(decoded[static_cast<size_t>(item)], "\\x0d\\x0a", "\n");
        // The exported text is UTF-8 with plain LF, while litmorn's line is CP932 with its line
        // breaks escaped. So the escapes are undone above, and the result is converted before the
        // two are compared.
        std::string text = readBytes(out() + "/articles/DATA/TEXT/" + std::to_string(item) + ".txt");
        EXPECT_EQ(text, test::fromCp932(line)) << item;
        // And it is the article as it was written.
        char source[64];
        // The sample files count from 1 and the items from 0: item 0 is compared with 01.txt, and
        // item 4 with 05.txt.
        std::snprintf(source, sizeof source, "/samples/articles/%02d.txt", item + 1);
        EXPECT_EQ(text, readBytes(test::kSourceDir + source)) << item;
    }
}

TEST_F(SampleDiscTest, CompoundFileIsTheTreeBoxmornWrites) {
    TempDir boxmornDir;
    ProgramRun boxmorn = test::runTool(
        BOXMORN_PATH, {test::kSourceDir + "/samples/boxmorn-sample.cfb", "-o", boxmornDir.path()});
    ASSERT_EQ(boxmorn.status, 0) << boxmorn.err;
    // boxmorn names its directory after the file without the extension, while allmorn keeps the
    // whole name, boxmorn-sample.cfb. The comparison therefore starts below those two directories.
    std::map<std::string, std::string> expected = readTree(boxmornDir.file("boxmorn-sample"));
    // Two empty trees would be equal, so the expected one must hold something for the comparison
    // to mean anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(readTree(out() + "/storage/DATA/DOCS/boxmorn-sample.cfb"), expected);
}

TEST_F(SampleDiscTest, ReportCountsWhatWasFoundAndWritten) {
    std::string text = report();
    // The numbers have to agree with each other: 6 items found are 5 written and 1 failed. The
    // line break after the compound file's name makes sure that nothing follows it on that line.
    for (const char* line : {
             "picture archive DATA/PICT (PICT.IDX, PICT.DAT): 4 pictures",
             "item archive DATA/TEXT (itemloc.dat, item.dat): 6 items",
             "compound file DATA/DOCS/boxmorn-sample.cfb\n",
             "articles of DATA/TEXT: 5 into articles/DATA/TEXT/; 1 failed",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// The second run goes over a copy, so that the fixture's own output stays as the other tests
// expect it. As the copy lies at another path and must still come out byte for byte the same,
// nothing in the tree may depend on where OUTDIR is or on when the run took place.
TEST_F(SampleDiscTest, SecondRunOverTheSameOutputGivesTheSameTree) {
    std::map<std::string, std::string> first = readTree(out());
    TempDir copy;
    fs::copy(out(), copy.file("out"), fs::copy_options::recursive);
    ProgramRun run = runAllmorn({disc(), copy.file("out")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readTree(copy.file("out")), first);
}

TEST(Allmorn, WithoutHtmlOrSvgTheReportSaysSo) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    ProgramRun run = runAllmorn({"--no-html", "--no-svg", scratch.file("disc"), scratch.file("out")});
    // The status is still 2 for the sample disc's damaged item; leaving out pages and SVGs is no
    // failure in itself.
    EXPECT_EQ(run.status, 2) << run.err;
    for (const auto& entry : readTree(scratch.file("out"))) {
        EXPECT_FALSE(endsWith(entry.first, ".html") || endsWith(entry.first, ".svg")) << entry.first;
    }
    std::string report = readBytes(scratch.file("out/report.txt"));
    EXPECT_NE(report.find("no SVG written: --no-svg was given"), std::string::npos);
    EXPECT_NE(report.find("no HTML pages written: --no-html was given"), std::string::npos);
}

// The article's markup is hostile on purpose: a script in the title, a script with a source, an
// image with a handler and an entity. In the page and in the index all of it may appear only as
// text to be read.
TEST(Allmorn, ArticleMarkupAndScriptComeOutAsText) {
    TempDir scratch;
    // The archive lies at the top of the disc, so its article comes out as articles/0.html with no
    // directory in between. The search script is then one level up, hence the "../" below.
    test::writeItemArchive(
        scratch.file("disc"),
        {"<TITLE>\"quoted\" <script>alert(1)</script></TITLE>\r\n<script src=\"x.js\"></script>"
         "<img src=x onerror=\"alert(2)\">&lt;"});
    ProgramRun run = runAllmorn({scratch.file("disc"), scratch.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string page = readBytes(scratch.file("out/articles/0.html"));
    // No script but the search box's, at the head of the page.
    EXPECT_EQ(page.find("<script"), page.find(searchScriptElement("../"))) << page;
    // The search starts one character past the first "<script", so any second one is found,
    // whether it came from the title or from the body.
    EXPECT_EQ(page.find("<script", page.find("<script") + 1), std::string::npos) << page;
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    EXPECT_NE(page.find("&quot;quoted&quot; <span class=\"tag unknown\">&lt;script&gt;</span>alert(1)"),
              std::string::npos)
        << page;
    // The article says "&lt;" literally. Its ampersand is escaped again, so that a browser shows
    // those four characters and not a bare "<".
    EXPECT_NE(page.find("&amp;lt;"), std::string::npos);
    // The index treats the title differently from the page: the tags are dropped altogether and
    // only the text between them remains, so "alert(1)" is left as plain words.
    std::string index = readBytes(scratch.file("out/index/1-other.html"));
    EXPECT_EQ(index.find("<script"), index.find(searchScriptElement("../"))) << index;
    EXPECT_EQ(index.find("<script", index.find("<script") + 1), std::string::npos) << index;
    EXPECT_NE(index.find("&quot;quoted&quot; alert(1)</a>"), std::string::npos) << index;
}

// A gaiji table of the reader's own puts its characters into the texts
// (after the tag, which stays) and the pages (the code in the title); a
// code it does not map stays 〓.
TEST(Allmorn, GaijiTableIsUsedInTextsAndPages) {
    TempDir scratch;
    // Three codes for three cases: E022 in the title, e021 in lower case in the body, and E023,
    // which the table below does not map.
    test::writeItemArchive(
        scratch.file("disc"),
        {test::toCp932("<TITLE>かもめ<Gai CODE=\"E022\"></TITLE><BODY>\r\n"
                       "<Gai CODE=\"e021\"><Work>《木へんに冓》</Work>と<Gai CODE=\"E023\">。")});
    // The table tries what a reader's editor may leave in it: a byte order mark, CR LF, an empty
    // line, comments, a tab or spaces between the fields and a space before a code. One character
    // is given by its code point and the other as itself.
    writeBytes(scratch.file("gaiji.txt"),
               "\xEF\xBB\xBF# the disc's gaiji\r\n\r\nE021\tU+69CB\r\n  e022   鷗   # kamome\r\n");
    ProgramRun run =
        runAllmorn({"--gaiji", scratch.file("gaiji.txt"), scratch.file("disc"), scratch.file("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Codes match whatever their case, since the table's E021 serves the tag's e021 and its e022
    // serves E022. The tags keep the article's own spelling, and the unmapped E023 gets no
    // character after it in the text.
    EXPECT_EQ(readBytes(scratch.file("out/articles/0.txt")),
              "<TITLE>かもめ<Gai CODE=\"E022\">鷗</TITLE><BODY>\n"
              "<Gai CODE=\"e021\">構<Work>《木へんに冓》</Work>と<Gai CODE=\"E023\">。");
    std::string page = readBytes(scratch.file("out/articles/0.html"));
    EXPECT_NE(page.find("<title>かもめ鷗"), std::string::npos) << page;
    for (const char* shown : {"<span class=\"gai mapped\" title=\"外字 E022\"><span class=\"tag\">&lt;Gai "
                              "CODE=\"E022\"&gt;</span>鷗</span>",
                              "<span class=\"gai mapped\" title=\"外字 e021\"><span class=\"tag\">&lt;Gai "
                              "CODE=\"e021\"&gt;</span>構</span>"
                              "<span class=\"gai-note\">",
                              "<span class=\"gai\" title=\"外字 E023\"><span class=\"tag\">&lt;Gai "
                              "CODE=\"E023\"&gt;</span>〓</span>。"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    EXPECT_EQ(page.find("構構"), std::string::npos) << "the character once";
    EXPECT_NE(readBytes(scratch.file("out/report.txt"))
                  .find("gaiji table " + scratch.file("gaiji.txt") + ": 2 codes"),
              std::string::npos);
}

// A table with a bad line is refused before anything is written, with
// the line and what is wrong with it.
TEST(Allmorn, BadGaijiTableIsRefusedBeforeAnythingIsWritten) {
    // One scratch directory serves all the cases. That works only because each run is refused
    // before it makes OUTDIR or the ZIM file, which is checked after every case.
    TempDir scratch;
    test::writeItemArchive(scratch.file("disc"), {"<Gai CODE=\"E021\">"});
    struct BadTable {
        std::string contents;
        std::string message;  // after "gaiji table FILE: "
    };
    const std::vector<BadTable> tables = {
        {"E021\n", "line 1: a code with no text after it"},
        {"# ok\nE021 U+69CB x\n", "line 2: more than a code and its text (a \"#\" begins a comment)"},
        {"E0-21 U+69CB\n", "line 1: \"E0-21\" is no code: 1 to 8 ASCII letters and digits"},
        {"E021 U+69C\n", "line 1: \"U+69C\" is no code point: U+ takes 4 to 6 hexadecimal digits"},
        {"E021 U+69CBX\n", "line 1: \"U+69CBX\" is no code point: join several by \"+\""},
        {"E021 U+110000\n",
         "line 1: U+110000 is no character that can stand in a text (a control, a space, a surrogate, <, > "
         "or \\)"},
        {"E021 U+003C\n",
         "line 1: U+003C is no character that can stand in a text (a control, a space, a surrogate, <, > or "
         "\\)"},
        {"E021 \x8D\x5C\n", "line 1: the text is not UTF-8"},
        {"E021 <b>\n", "line 1: the text holds a control character, <, > or \\"},
        {"E021 一二三四五六七八九\n", "line 1: more than 8 characters for one code"},
        {"E021 構\n\ne021 U+69CB\n", "line 3: E021 is given on line 1 already"},
        {std::string(kMaxGaijiTableBytes + 1, '#'), "larger than 1048576 bytes, no gaiji table"},
    };
    for (const BadTable& table : tables) {
        writeBytes(scratch.file("gaiji.txt"), table.contents);
        // A ZIM file is asked for as well, to show that it too is not begun when the table is bad.
        ProgramRun run = runAllmorn({"--gaiji", scratch.file("gaiji.txt"), "--zim", scratch.file("book.zim"),
                                     scratch.file("disc"), scratch.file("out")});
        EXPECT_EQ(run.status, 1) << table.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "allmorn: gaiji table " + scratch.file("gaiji.txt") + ": " + table.message + "\n");
        EXPECT_FALSE(fs::exists(scratch.file("out"))) << table.message;
        EXPECT_FALSE(fs::exists(scratch.file("book.zim"))) << table.message;
    }
    ProgramRun run =
        runAllmorn({"--gaiji", scratch.file("none.txt"), scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "allmorn: cannot read the gaiji table " + scratch.file("none.txt") +
                           ": No such file or directory\n");
    // A directory exists but is no table, and it gets a message of its own, apart from the one for
    // a missing file above.
    run = runAllmorn({"--gaiji", scratch.path(), scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.err, "allmorn: gaiji table " + scratch.path() + ": not a regular file\n");
    EXPECT_FALSE(fs::exists(scratch.file("out")));
}

// A rescue on a terminal, taken to have begun two seconds ago, draws the
// progress line with its first item and erases it at the end. The program
// itself, on a terminal for a run under a second, draws nothing.
TEST(Allmorn, ProgressLineOnATerminal) {
    // rescueDisc is called directly so that the test can hand it both the terminal and the time at
    // which the rescue is said to have begun. Setting that time two seconds back gets past the
    // delay before the first drawing without any sleeping.
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    AllmornCommand command;
    command.action = CommandAction::Run;
    // With a single thread the items are finished one after another, so the first line drawn can
    // be expected to say exactly 1.
    command.threads = 1;
    command.svg = false;  // libemf2svg leaks, which only allmorn itself forgives
    command.source = scratch.file("disc");
    command.outputDir = scratch.file("out");
    morn::test::PseudoTerminal terminal;
    RescueOutcome outcome =
        rescueDisc(command, terminal.slave, ProgressMeter::Clock::now() - std::chrono::seconds(2));
    EXPECT_EQ(outcome.status, 2) << outcome.message;
    std::string drawn = terminal.readAvailable();
    // rfind with position 0 looks at the very start only, so nothing may have been drawn before
    // this line.
    EXPECT_EQ(drawn.rfind("\rallmorn: 1 items, ", 0), 0u) << drawn;
    EXPECT_TRUE(morn::test::endsWithErasedLine(drawn)) << drawn;

    // The names "disc" and "again" are relative to the scratch directory, which is handed over as
    // well; the run finds the sample disc there, as its status of 2 shows.
    morn::test::TerminalRun run = morn::test::runOnTerminal(ALLMORN_PATH, {"disc", "again"}, scratch.path(),
                                                            std::chrono::milliseconds(0));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.terminal, "");
    EXPECT_TRUE(startsWith(run.out, "allmorn: ")) << run.out;
}

// With a ZIM file, once the exports are done the line shows the ZIM phase:
// how many entries libzim is done with of how many the book is to hold.
TEST(Allmorn, ProgressLineShowsTheZimPhase) {
    if (!ZimOutput::available()) GTEST_SKIP() << "allmorn was built without libzim";
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    AllmornCommand command;
    command.action = CommandAction::Run;
    command.threads = 1;
    command.svg = false;
    command.source = scratch.file("disc");
    command.outputDir = scratch.file("out");
    command.zimPath = scratch.file("book.zim");
    morn::test::PseudoTerminal terminal;
    RescueOutcome outcome =
        rescueDisc(command, terminal.slave, ProgressMeter::Clock::now() - std::chrono::seconds(2));
    EXPECT_EQ(outcome.status, 2) << outcome.message;
    EXPECT_TRUE(fileExists(scratch.file("book.zim")));
    std::string drawn = terminal.readAvailable();
    EXPECT_TRUE(morn::test::endsWithErasedLine(drawn)) << drawn;
    const std::string phase = "\rallmorn: ZIM file, ";
    // The line is drawn over and over, each time from a carriage return. The last drawing of the
    // ZIM phase is the one that is read.
    const size_t at = drawn.rfind(phase);
    ASSERT_NE(at, std::string::npos) << drawn;
    unsigned long long done = 0;
    unsigned long long total = 0;
    char unit[16] = {};
    // All three fields must be read for the result to be 3. The width of 15 leaves room in unit
    // for the closing null.
    ASSERT_EQ(std::sscanf(drawn.c_str() + at + phase.size(), "%llu of %llu %15[a-z]", &done, &total, unit), 3)
        << drawn;
    EXPECT_STREQ(unit, "entries");
    EXPECT_GT(total, 0u);
    // The counts themselves are not fixed, as they depend on when the line was last drawn; only
    // their order is.
    EXPECT_LE(done, total) << drawn;
}

TEST(Allmorn, OutputInsideSourceIsRefusedAndSourceLeftAlone) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    std::map<std::string, std::string> before = readTree(scratch.file("disc"));
    // The source itself, a directory in it that does not exist yet, and a path that goes through
    // "..": each has to be recognised as inside the source, even where there is nothing on the
    // disk to look up.
    for (const std::string& output :
         {scratch.file("disc"), scratch.file("disc/DATA/new/out"), scratch.file("disc/DATA/../DATA/x")}) {
        ProgramRun run = runAllmorn({scratch.file("disc"), output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find("OUTDIR lies inside SOURCE"), std::string::npos) << run.err;
    }
    // Spelled out, link/out lies beside the disc, but the link leads into disc/DATA. Comparing the
    // paths as text would miss it, so links have to be resolved before the check.
    fs::create_directory_symlink(scratch.file("disc/DATA"), scratch.file("link"));
    ProgramRun run = runAllmorn({scratch.file("disc"), scratch.file("link/out")});
    EXPECT_EQ(run.status, 1);
    // The disc must be as it was after all four attempts, with no directory made in it before a
    // refusal.
    EXPECT_EQ(readTree(scratch.file("disc")), before);
}

TEST(Allmorn, SourceInsideTheWrittenTreesIsRefused) {
    TempDir scratch;
    // articles is one of the directories that a run writes in OUTDIR, so a source inside it could
    // be overwritten by its own rescue.
    test::makeSampleDisc(scratch.file("out/articles/disc"));
    ProgramRun run = runAllmorn({scratch.file("out/articles/disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("SOURCE lies inside OUTDIR/articles"), std::string::npos) << run.err;
    // Beside them is fine.
    test::makeSampleDisc(scratch.file("out/disc"));
    // Lying inside OUTDIR is not refused as such, only lying in a tree that the run writes. The
    // status of 2 is the damaged item's, so the rescue did go through.
    EXPECT_EQ(runAllmorn({scratch.file("out/disc"), scratch.file("out")}).status, 2);
}

TEST(Allmorn, UnwritableOutputIsAClearFailure) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    writeBytes(scratch.file("file"), "a file, not a directory");
    // OUTDIR would have to lie below a regular file, so no directory can be made there, whatever
    // the permissions of the user running the test.
    ProgramRun run = runAllmorn({scratch.file("disc"), scratch.file("file/out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(startsWith(run.err, "allmorn: cannot ")) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Allmorn, MissingSourceIsAClearFailure) {
    TempDir scratch;
    ProgramRun run = runAllmorn({scratch.file("nothing"), scratch.file("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(startsWith(run.err, "allmorn: cannot open ")) << run.err;
    EXPECT_FALSE(fileExists(scratch.file("out")));
}

// Two links wait where the run writes: one in place of the directory pictures, one in place of
// index.html. The rescue must succeed all the same and leave both targets as they were, so the
// picture checked at the end lies in a directory of OUTDIR's own.
TEST(Allmorn, PlantedLinksInTheOutputAreNotFollowed) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    fs::create_directories(scratch.file("out"));
    fs::create_directories(scratch.file("elsewhere"));
    writeBytes(scratch.file("victim"), "keep");
    fs::create_directory_symlink(scratch.file("elsewhere"), scratch.file("out/pictures"));
    fs::create_symlink(scratch.file("victim"), scratch.file("out/index.html"));
    ProgramRun run = runAllmorn({scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(fs::is_empty(scratch.file("elsewhere")));
    EXPECT_EQ(readBytes(scratch.file("victim")), "keep");
    EXPECT_TRUE(fileExists(scratch.file("out/pictures/DATA/PICT/1a2b0001.jpg")));
}

// Most often a mount point with nothing mounted: a failure that names the
// source, and an earlier rescue in OUTDIR stays as it was.
TEST(Allmorn, SourceWithNothingToRescueIsAFailureThatTouchesNothing) {
    TempDir scratch;
    fs::create_directories(scratch.file("empty/sub"));
    // A text alone does not make a source worth a rescue, although it would be copied from a disc
    // that also holds an archive.
    writeBytes(scratch.file("empty/sub/notes.txt"), "nothing here");
    fs::create_directories(scratch.file("out"));
    writeBytes(scratch.file("out/index.html"), "an earlier rescue");
    ProgramRun run = runAllmorn({scratch.file("empty"), scratch.file("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "allmorn: no picture archive, item archive or compound file found in " +
                           scratch.file("empty") + "\n");
    // The whole tree is compared, so a new file beside the old page would fail the test as well as
    // a changed page.
    EXPECT_EQ(readTree(scratch.file("out")),
              (std::map<std::string, std::string>{{"index.html", "an earlier rescue"}}));
}

// Every refusal comes before anything is made: no OUTDIR, nor any
// directory along it, is left by a run that wrote nothing.
TEST(Allmorn, EveryRefusalMakesNoOutputDirectory) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    fs::create_directories(scratch.file("empty/sub"));
    writeBytes(scratch.file("not-a-disc.iso"), "not a disc\n");
    fs::create_directories(scratch.file("zim-is-a-directory"));
    const std::string disc = scratch.file("disc");
    // The arguments leave out OUTDIR, which the loop adds last and which is the same for every
    // case; says is a piece of the message, not all of it.
    struct Case {
        const char* label;
        std::vector<std::string> arguments;  // OUTDIR follows
        const char* says;
    };
    const Case cases[] = {
        {"missing source", {scratch.file("nothing")}, "cannot open "},
        {"source with nothing to rescue", {scratch.file("empty")}, "no picture archive"},
        {"source that is no disc", {scratch.file("not-a-disc.iso")}, "not-a-disc.iso"},
        {"ZIM file in a directory that is not there",
         {"--zim", scratch.file("no/such/b.zim"), disc},
         "cannot write ZIM"},
        {"ZIM file that is a directory",
         {"--zim", scratch.file("zim-is-a-directory"), disc},
         "is a directory"},
        {"ZIM file over the report",
         {"--zim", scratch.file("new/out/report.txt"), disc},
         "would replace OUTDIR"},
    };
    // The label is traced because all the cases share the same checks, and a failure would
    // otherwise not tell which of them it belongs to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(scratch.file("new/out"));
        ProgramRun run = runAllmorn(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The check is on new, the first directory that would have to be made on the way to
        // new/out, so a path begun and then given up is noticed too.
        EXPECT_FALSE(fileExists(scratch.file("new"))) << run.err;
    }
}

// Storages nested deeper than the export keeps directories open at once
// are exported whole, down to the stream at the bottom, as boxmorn does.
TEST(Allmorn, DeeplyNestedStoragesAreExportedWhole) {
    // Each turn hangs one storage named "d" under the one before, starting from entry 0, the root,
    // and then moves down to it. After 600 turns parent is the deepest storage, which gets the
    // only stream.
    constexpr int kLevels = 600;
    CfbBuilder builder;
    uint32_t parent = 0;
    for (int level = 0; level < kLevels; level++) {
        uint32_t child = builder.add(u"d", kTypeStorage);
        builder.setChildren(parent, {child});
        parent = child;
    }
    builder.setChildren(parent, {builder.addStream(u"leaf", {'x', 'y'})});
    TempDir scratch;
    fs::create_directories(scratch.file("disc"));
    const std::vector<uint8_t> bytes = builder.build();
    writeBytes(scratch.file("disc/deep.cfb"), bytes);
    ProgramRun run = runAllmorn({"-j", "1", scratch.file("disc"), scratch.file("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string leaf = scratch.file("out/storage/deep.cfb");
    // One "/d" for each level makes this part of the path 1200 characters long, still short enough
    // to be opened as a single path on Linux.
    for (int level = 0; level < kLevels; level++) leaf += "/d";
    EXPECT_EQ(readBytes(leaf + "/leaf"), "xy");
    // The directories are one more than the levels, 601 for 600, because the root storage has its
    // directory too, deep.cfb/ itself.
    const std::string line = "compound file deep.cfb: 1 streams in " + std::to_string(kLevels + 1) +
                             " directories into storage/deep.cfb/; 0 failed";
    const std::string report = readBytes(scratch.file("out/report.txt"));
    EXPECT_NE(report.find(line), std::string::npos) << report;
}

// In spite of its name, errStart is the whole of what standard error must hold, since the test
// compares it for equality.
struct CommandCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string errStart;
};

TEST(Allmorn, CommandLine) {
    const std::string usage =
        "Usage: allmorn [-j N] [--no-html] [--no-svg] [--lang ja|en] [--title TEXT]\n"
        "               [--gaiji FILE] [--replace]\n"
        "               [--zim FILE [--zim-title TEXT] [--zim-name NAME] [--zim-compression LEVEL]]\n"
        "               SOURCE OUTDIR\n";
    const std::string notALevel =
        "allmorn: --zim-compression takes a level from 1 to 22, fast or small\n" + usage;
    // Every case ends in status 1 before any source is opened, so "a" and "b" need not exist. To
    // show that a value is accepted, a case leaves out OUTDIR: "-j 5000 a" gets past the number
    // and fails only on the missing argument. A compression level must be spelled exactly, so
    // "03", "3x" and "Fast" are refused along with 0 and 23, which are just out of range.
    const std::vector<CommandCase> cases = {
        {{}, 1, "", "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"a"}, 1, "", "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"a", "b", "c"}, 1, "", "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"-j"}, 1, "", "allmorn: -j needs a number\n" + usage},
        {{"-j", "x", "a", "b"}, 1, "", "allmorn: not a number of threads: x\n" + usage},
        {{"-j-1", "a", "b"}, 1, "", "allmorn: not a number of threads: -1\n" + usage},
        // Past the most threads a -j may ask for, the number is held there.
        {{"-j", "5000", "a"}, 1, "", "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"--bogus", "a", "b"}, 1, "", "allmorn: unknown option --bogus\n" + usage},
        {{"--help", "a"}, 1, "", "allmorn: unknown option --help\n" + usage},
        {{"a", "b", "--zim"}, 1, "", "allmorn: --zim needs a value\n" + usage},
        {{"--lang", "fr", "a", "b"}, 1, "", "allmorn: --lang takes ja or en\n" + usage},
        {{"a", "b", "--lang"}, 1, "", "allmorn: --lang needs a value\n" + usage},
        {{"--lang", "en", "a"}, 1, "", "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"--title", "", "a", "b"}, 1, "", "allmorn: --title needs a value\n" + usage},
        {{"--zim", "", "a", "b"}, 1, "", "allmorn: --zim needs a value\n" + usage},
        {{"a", "b", "--gaiji"}, 1, "", "allmorn: --gaiji needs a value\n" + usage},
        {{"--zim-name", "n", "a", "b"}, 1, "", "allmorn: --zim-title and --zim-name go with --zim\n" + usage},
        {{"--zim-compression", "fast", "a", "b"},
         1,
         "",
         "allmorn: --zim-compression goes with --zim\n" + usage},
        {{"--zim", "z.zim", "a", "b", "--zim-compression"},
         1,
         "",
         "allmorn: --zim-compression needs a value\n" + usage},
        // A level in range is taken, and the line goes on.
        {{"--zim", "z.zim", "--zim-compression", "22", "a"},
         1,
         "",
         "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"--zim", "z.zim", "--zim-compression", "1", "a"},
         1,
         "",
         "allmorn: SOURCE and OUTDIR are needed\n" + usage},
        {{"--zim", "z.zim", "--zim-compression", "0", "a", "b"}, 1, "", notALevel},
        {{"--zim", "z.zim", "--zim-compression", "23", "a", "b"}, 1, "", notALevel},
        {{"--zim", "z.zim", "--zim-compression", "03", "a", "b"}, 1, "", notALevel},
        {{"--zim", "z.zim", "--zim-compression", "3x", "a", "b"}, 1, "", notALevel},
        {{"--zim", "z.zim", "--zim-compression", "Fast", "a", "b"}, 1, "", notALevel},
    };
    for (const CommandCase& example : cases) {
        ProgramRun run = runAllmorn(example.arguments);
        // The arguments are printed as a list with each failure, as the cases have no label to
        // tell them apart.
        std::string shown = testing::PrintToString(example.arguments);
        EXPECT_EQ(run.status, example.status) << shown;
        EXPECT_EQ(run.out, example.out) << shown;
        EXPECT_EQ(run.err, example.errStart) << shown;
    }
}

}  // namespace
}  // namespace morn::all
