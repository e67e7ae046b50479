// pixmorn as a user runs it: the command line, archive and file mode, the
// messages and exit statuses, and damaged archives; the whole-archive runs
// that are also run under ThreadSanitizer are in whole_archive_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive_writer.h"
#include "pixmorn_test_support.h"
#include "run_program.h"
#include "temp_dir.h"
#include "terminal_run.h"
#include "text_bytes.h"

namespace morn {
namespace {

using test::encode;
using test::fileExists;
using test::pictureContent;
using test::pictureName;
using test::PixmornTest;
using test::prefix;
using test::readBytes;
using test::runProgram;
using test::textOf;
using test::writeBytes;

const std::string kUsage =
    "Usage: pixmorn [-v] [-d] -p pathname [pictno]\n"
    "    or pixmorn [-v] [-d] -f filename\n"
    "    -v: verbose (-vv for double verbose)\n"
    "    -d: dump tree each time\n";
TEST_F(PixmornTest, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const std::string arc = "../arc";
    const std::string notFound = "pixmorn: dataSelectPict() failed\n";
    const Case cases[] = {
        {{}, 1, "", kUsage},
        {{"-p"}, 1, "", kUsage},
        {{"-p", arc, "3", "4"}, 1, "", kUsage},
        {{"-p", arc, "x"}, 1, "", kUsage},
        {{"-p", arc, "-v"}, 1, "", kUsage},
        {{"-x"}, 1, "", kUsage},
        {{"-vx", "-p", arc}, 1, "", kUsage},
        {{"--", "-p", arc}, 1, "", kUsage},
        {{"-v", arc}, 1, "", kUsage},
        {{"-f"}, 1, "", kUsage},
        {{"-f", "a", "b"}, 1, "", kUsage},
        {{"--help", "-p", arc}, 1, "", kUsage},
        {{"-p", arc, "--version"}, 1, "", kUsage},
        {{"-o"}, 1, "", kUsage},
        {{"-p", arc, "-o"}, 1, "", kUsage},
        {{"-o", "..", "-f", "../arc/pict.dat"}, 1, "", kUsage},
        {{"-fo..", "../arc/pict.dat"}, 1, "", kUsage},
        {{"-p", arc, "3"}, 0, pictureName(3) + "\n", ""},
        {{"-p", arc, "3x"}, 0, pictureName(3) + "\n", ""},
        {{"-p", arc, "007"}, 0, pictureName(7) + "\n", ""},
        {{"-fp", arc, "1"}, 0, pictureName(1) + "\n", ""},
        {{"-", "-p", arc, "2"}, 0, pictureName(2) + "\n", ""},
        {{"-p", arc, "8"}, 1, "", notFound},
        {{"-p", arc, "99999999999"}, 1, "", notFound},
        {{"-p", "../empty"}, 0, "", ""},
        {{"-p", "../missing"}, 1, "", "pixmorn: dataOpenPict() failed\n"},
        {{"-p", "../dirarc"}, 1, "", "pixmorn: dataOpenPict() failed\n"},
        {{"-p", "../fifoarc", "0"}, 1, "", "pixmorn: dataOpenPict() failed\n"},
        {{"-f", "../fifoarc/pict.dat"}, 1, "", "pixmorn: dataOpenFile() failed\n"},
        {{"-f", "../dirarc/pict.idx"}, 1, "", "pixmorn: dataOpenFile() failed\n"},
        {{"-f", "../missing.pic"}, 1, "", "pixmorn: dataOpenFile() failed\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        test::ProgramRun run = pixmorn(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(PixmornTest, OutputDirectory) {
    ::mkdir((root_ + "/out").c_str(), 0755);
    std::string names;
    for (int n = 0; n < 8; ++n) names += "../out/" + pictureName(n) + "\n";
    test::ProgramRun run = pixmorn({"-o", "../out", "-p", "../arc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, names);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(readBytes(root_ + "/out/" + pictureName(n)), pictureContent(n)) << n;
    EXPECT_FALSE(fileExists(run_ + "/" + pictureName(0)));

    // The directory may be glued to its letter or end a cluster; a final
    // separator is not doubled.
    EXPECT_EQ(pixmorn({"-po../out/", "../arc", "3"}).out, "../out/" + pictureName(3) + "\n");
    run = pixmorn({"-vo", "../out", "-p", "../arc", "2"});
    EXPECT_EQ(run.out.rfind("pictno=2\n../out/" + pictureName(2) + "\n", 0), 0u) << run.out.substr(0, 80);

    writeBytes(root_ + "/plain", "a file");
    struct Case {
        std::string dir;
        std::string reason;
    };
    std::vector<Case> cases = {{"../missing", "No such file or directory"}, {"../plain", "Not a directory"}};
    if (::geteuid() != 0) {  // root may write anywhere
        ::mkdir((root_ + "/locked").c_str(), 0555);
        cases.push_back({"../locked", "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        run = pixmorn({"-o", c.dir, "-p", "../arc"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "pixmorn: cannot write into " + c.dir + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(fileExists(root_ + "/locked/" + pictureName(0)));
}

TEST_F(PixmornTest, VerboseOutputKeepsItsOrder) {
    test::ProgramRun run = pixmorn({"-vp", "../arc", "3"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.rfind("pictno=3\n" + pictureName(3) + "\n", 0), 0u) << run.out.substr(0, 80);
    EXPECT_NE(run.out.find("\nrdispmax = "), std::string::npos);

    // Two pictures: each file name comes before its own trace.
    run = pixmorn({"-v", "-p", "../arc"});
    size_t first = run.out.find(pictureName(0) + "\n");
    size_t firstClose = run.out.find("rdispmax = ");
    size_t second = run.out.find(pictureName(1) + "\n");
    EXPECT_LT(first, firstClose);
    EXPECT_LT(firstClose, second);

    run = pixmorn({"-d", "-p", "../arc", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(": weight="), std::string::npos);
}

TEST_F(PixmornTest, DuplicateIdsAndAShortDataFile) {
    PictArchiveWriter archive;
    archive.add(0x100, encode("first version of the drawing"));
    archive.add(0x100, encode("second version of the drawing"));
    // A picture that claims more bytes than the data file holds: its first
    // block is whole, the refill comes back short.
    std::string noise;
    for (uint32_t state = 1; noise.size() < 3000;)
        noise.push_back(static_cast<char>((state = state * 69069 + 1) >> 24));
    Bytes big = prefix(encode(noise), 600);
    archive.add(0x200, big);
    archive.addRecord(0x300, 0, 40);  // would be readable, but comes after the cut
    writeArchive(archive, "dup");
    // Make the last record's item claim more than exists.
    std::string index = readBytes(root_ + "/dup/pict.idx");
    index.replace(8 + 12 * 2 + 8, 4, std::string("\x88\x13\0\0", 4));  // 5000
    writeBytes(root_ + "/dup/pict.idx", index);

    test::ProgramRun run = pixmorn({"-p", "../dup"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "00000100.emf\n00000100.emf\n00000200.emf\n");
    EXPECT_EQ(output("00000100.emf"), "second version of the drawing");
    EXPECT_FALSE(fileExists(run_ + "/00000300.emf"));
}

TEST_F(PixmornTest, FileMode) {
    std::string jpeg = pictureContent(1);
    std::string emf = pictureContent(2);
    ::mkdir((root_ + "/dir.old").c_str(), 0755);
    writeBytes(root_ + "/photo.pic", encode(jpeg));
    writeBytes(root_ + "/drawing", encode(emf));
    writeBytes(root_ + "/dotless", encode(emf));
    writeBytes(root_ + "/dir.old/pic", encode(emf));

    test::ProgramRun run = pixmorn({"-f", "../photo.pic"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readBytes(root_ + "/photo.jpg"), jpeg);
    // The last dot of the whole path counts: "../drawing" would become "..emf".
    EXPECT_EQ(pixmorn({"-pf", root_ + "/drawing"}).status, 0);
    EXPECT_EQ(readBytes(root_ + "/drawing.emf"), emf);
    EXPECT_EQ(pixmorn({"-f", "../dotless"}).status, 0);
    EXPECT_EQ(output("..emf"), emf);
    EXPECT_EQ(pixmorn({"-f", "../dir.old/pic"}).status, 0);
    EXPECT_EQ(readBytes(root_ + "/dir.emf"), emf);
}

TEST_F(PixmornTest, FileModeRefusesToOverwriteItsInput) {
    std::string stored = textOf(encode(pictureContent(1)));
    writeBytes(root_ + "/pic.jpg", stored);
    ::symlink("pic.jpg", (root_ + "/alias.jpg").c_str());
    for (const char* input : {"../pic.jpg", "../alias.jpg"}) {
        test::ProgramRun run = pixmorn({"-f", input});
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.err, "pixmorn: dataOpenFile() failed\n");
        EXPECT_EQ(readBytes(root_ + "/pic.jpg"), stored);
    }
}

TEST_F(PixmornTest, AFailedWriteIsReported) {
    writeBytes(root_ + "/full.pic", encode(pictureContent(2)));
    ASSERT_EQ(::symlink("/dev/full", (root_ + "/full.emf").c_str()), 0);
    test::ProgramRun run = pixmorn({"-f", "../full.pic"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pixmorn: cannot write ../full.emf: No space left on device\n");

    // The names and the trace on standard output count as output as well.
    run = runProgram("/bin/sh", {"-c", std::string("exec '") + PIXMORN_PATH + "' -v -p ../arc 2 > /dev/full"},
                     run_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pixmorn: write error: No space left on device\n");
    run = runProgram("/bin/sh", {"-c", std::string("exec '") + PIXMORN_PATH + "' --help > /dev/full"}, run_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pixmorn: write error: No space left on device\n");
}

// Standard error on a terminal: a run held up for over a second by its
// standard output (the tree dumps of -d into a pipe not read for 1.5 s)
// shows the progress line, and erases it before the message that the
// picture 00000105.emf (on a full disk) could not be written. With standard
// output on the same terminal, or a run under a second, nothing is drawn.
TEST_F(PixmornTest, ProgressLineOnATerminal) {
    ASSERT_EQ(::symlink("/dev/full", (run_ + "/" + pictureName(5)).c_str()), 0);
    test::TerminalRun run =
        test::runOnTerminal(PIXMORN_PATH, {"-d", "-p", "../arc"}, run_, std::chrono::milliseconds(1500));
    EXPECT_EQ(run.status, 1);
    const std::string message = "pixmorn: cannot write " + pictureName(5) + ": No space left on device\n";
    ASSERT_GT(run.terminal.size(), message.size()) << run.terminal;
    EXPECT_EQ(run.terminal.rfind("\rpixmorn: ", 0), 0u) << run.terminal;
    EXPECT_NE(run.terminal.find(" of 8 pictures, "), std::string::npos) << run.terminal;
    std::string beforeMessage = run.terminal.substr(0, run.terminal.size() - message.size());
    EXPECT_EQ(run.terminal.substr(beforeMessage.size()), message);
    EXPECT_TRUE(test::endsWithErasedLine(beforeMessage)) << beforeMessage;

    run = test::runOnTerminal(PIXMORN_PATH, {"-d", "-p", "../arc"}, run_, std::chrono::milliseconds(1500),
                              true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.terminal.find(" of 8 pictures"), std::string::npos);
    run = test::runOnTerminal(PIXMORN_PATH, {"-p", "../arc"}, run_, std::chrono::milliseconds(0));
    EXPECT_EQ(run.terminal, "pixmorn: cannot write " + pictureName(5) + ": No space left on device\n");
}

}  // namespace
}  // namespace morn
