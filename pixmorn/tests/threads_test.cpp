// pixmorn -j 4 against pixmorn -j 1 on the same damaged archives: the files
// left behind, their contents, standard output, standard error and the exit
// status must all be the same.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>

#include "archive_writer.h"
#include "pict_dictionary.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_encoder.h"

namespace morn {
namespace {

// Returns a string, so that the cases below can cut items with substr and patch single bytes.
std::string encode(const std::string& content) {
    EncodedItem item =
        encodeData(reinterpret_cast<const uint8_t*>(content.data()), content.size(), kPictureWindow);
    return std::string(item.bytes.begin(), item.bytes.end());
}

// Repeatable pseudo-random bytes: the 32-bit state wraps around on overflow and its top byte is
// taken at each step. Seed 1 gives the states 69070 and 475628535, hence the bytes 0 and 28. The
// same seed yields the same bytes, which lets both runs of a case build identical archives.
std::string noise(size_t size, uint32_t seed) {
    std::string bytes;
    for (uint32_t state = seed; bytes.size() < size;)
        bytes.push_back(static_cast<char>((state = state * 69069 + 1) >> 24));
    return bytes;
}

// A picture of `n`: text or noise, of a few sizes, JPEG or EMF.
std::string pictureContent(int n) {
    // Number 5 becomes "EMF ", 1100 bytes of noise from seed 6 and 1500 times 'f'; number 0 has
    // the four marker bytes, 200 bytes of noise and no tail.
    std::string content = n % 3 == 0 ? std::string("\xFF\xD8\xFF\xE0", 4) : "EMF ";
    return content + noise(static_cast<size_t>(200 + 900 * (n % 4)), static_cast<uint32_t>(n + 1)) +
           std::string(static_cast<size_t>(300 * n), static_cast<char>('a' + n % 26));
}

// A picture archive built record by record, with what a damaged one needs:
// records repeated, and bytes after the last whole record.
struct Archive {
    PictArchiveWriter writer;
    // Identifier, offset and size of each record passed to addAt, kept so that repeatRecords can
    // list them again.
    std::vector<std::array<uint32_t, 3>> records;
    std::string indexTail;
    // The offset is taken before the item is handed over, so the record points at the place where
    // the data ended until then.
    void add(uint32_t id, const std::string& item) { addAt(id, writer.dataOffset(), item.size(), item); }
    // Offset and size go into the record as given and are not compared with the item. The damaged
    // cases rely on this to claim more bytes than they supply, or an offset beyond the data.
    void addAt(uint32_t id, uint32_t offset, size_t size, const std::string& item = "") {
        writer.addRecord(id, offset, static_cast<uint32_t>(size), Bytes(item.begin(), item.end()));
        records.push_back({id, offset, static_cast<uint32_t>(size)});
    }
    void addPictures(int first, int count) {
        // Identifiers follow the picture number: addPictures(0, 3) and addPictures(3, 3) give
        // 0x100 to 0x105, with room for a damaged record between the two calls.
        for (int n = first; n < first + count; ++n) add(0x100 + n, encode(pictureContent(n)));
    }
    // Records for the first `count` pictures again: items that can be read
    // whatever came before them.
    void repeatRecords(int count) {
        // The count must not exceed the number of records added so far. The repeats go to the
        // writer alone, so the list itself does not grow.
        for (int n = 0; n < count; ++n) {
            auto [id, offset, size] = records[static_cast<size_t>(n)];
            writer.addRecord(id, offset, size);
        }
    }
    uint32_t dataOffset() const { return writer.dataOffset(); }
};

// Every file a run left in its directory, with its contents (or where a
// symbolic link points).
std::map<std::string, std::string> filesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        // The link test has to come first, since the other two follow links: a link to /dev/full
        // would be read as a file, and that device delivers zero bytes without end.
        files[name] = entry.is_symlink()     ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                      : entry.is_directory() ? "(directory)"
                                             : test::readBytes(entry.path());
    }
    return files;
}

// One damaged archive and its surroundings. The build function is called once for each thread
// count, on a fresh Archive, so it must produce the same records both times.
struct Case {
    const char* name;
    std::function<void(Archive&)> build;
    // Prepares the run directory (and may link archive files into it).
    std::function<void(const std::string& runDir, const std::string& archiveDir)> prepare = nullptr;
    bool closedPipe = false;
};

struct Outcome {
    test::ProgramRun run;
    std::map<std::string, std::string> files;
    // The data file as the run left it, which matters when a picture is written through a link to
    // it.
    std::string dataAfter;
};

// Builds the archive from scratch under its own root and records what the run leaves. The archive
// is written before the prepare step, which may link to its files, and both come before the
// program starts. If writing the archive fails, the assertion returns early and the outcome stays
// empty.
void runCase(const Case& c, const std::string& root, const std::string& threads, Outcome& outcome) {
    std::string archiveDir = root + "/arc";
    std::string runDir = root + "/run";
    std::filesystem::create_directories(archiveDir);
    std::filesystem::create_directories(runDir);
    Archive archive;
    c.build(archive);
    ASSERT_TRUE(archive.writer.write(archiveDir, Bytes(archive.indexTail.begin(), archive.indexTail.end())));
    if (c.prepare) c.prepare(runDir, archiveDir);
    std::vector<std::string> arguments = {"-j", threads, "-p", archiveDir};
    outcome.run = c.closedPipe ? test::runProgramIntoClosedPipe(PIXMORN_PATH, arguments, runDir)
                               : test::runProgram(PIXMORN_PATH, arguments, runDir);
    outcome.files = filesIn(runDir);
    outcome.dataAfter = test::readBytes(archiveDir + "/pict.dat");
}

TEST(PixmornThreads, DamagedArchivesEndAsOnOneThread) {
    std::string good = encode(pictureContent(7));
    std::string negative = good;
    negative[5] = static_cast<char>(0x80);  // decoded length reads as negative
    // Noise hardly shrinks when encoded, so the cuts at 1500 and 2000 bytes below fall inside the
    // item.
    std::string longNoise = encode(noise(4000, 99));
    // Makes a prepare step that turns one output file into a link to /dev/full, where opening
    // succeeds and writing fails for lack of space. The name is captured by value because the step
    // runs after this call has returned.
    auto linkFull = [](const std::string& name) {
        return [name](const std::string& runDir, const std::string&) {
            ASSERT_EQ(::symlink("/dev/full", (runDir + "/" + name).c_str()), 0);
        };
    };
    const Case cases[] = {
        {"sound archive", [](Archive& a) { a.addPictures(0, 12); }},
        {"negative decoded length in the middle",
         [&](Archive& a) {
             a.addPictures(0, 4);
             // The sound pictures on both sides show where the run stops: files for 0x104 to 0x107
             // would mean that it went on past the damage.
             a.add(0x200, negative);
             a.addPictures(4, 4);
         }},
        {"item below the header size in the middle",
         [&](Archive& a) {
             a.addPictures(0, 3);
             a.add(0x200, good.substr(0, 5));
             a.addPictures(3, 3);
         }},
        {"stream that ends early in the middle",
         [&](Archive& a) {
             a.addPictures(0, 3);
             a.add(0x200, longNoise.substr(0, 1500));
             a.addPictures(3, 3);
         }},
        {"offset past the data file",
         [&](Archive& a) {
             a.addPictures(0, 3);
             // Offset plus size is 4294967380, which no longer fits in 32 bits; a sum in 32 bits
             // would wrap around to 84.
             a.addAt(0x200, 0xFFFFFFF0, 100);
             a.addPictures(3, 3);
         }},
        {"short read in the middle closes the data file",
         [&](Archive& a) {
             a.addPictures(0, 5);
             // The last item of the file claims more than it holds and
             // needs it; the records after it point back at sound items.
             a.addAt(0x200, a.dataOffset(), longNoise.size(), longNoise.substr(0, 2000));
             // Records 0x100 to 0x102 appear a second time, so a run that reads on past the short
             // item names them again.
             a.repeatRecords(3);
         }},
        {"item that claims more than the file holds but needs none of it",
         [&](Archive& a) {
             a.addPictures(0, 5);
             std::string small = encode("a short drawing");
             // The item is complete in the file; only its record claims 5000 bytes too many.
             a.addAt(0x200, a.dataOffset(), small.size() + 5000, small);
             a.repeatRecords(3);
         }},
        {"two pictures share an identifier",
         [&](Archive& a) {
             a.addPictures(0, 3);
             // Picture 1 already has this identifier, so three records share it. Where their file
             // names agree as well, the last one written decides the contents, and threads must
             // not change that order.
             a.add(0x101, encode("a later version of picture 1"));
             a.add(0x101, encode(std::string("\xFF\xD8 picture 1 as a photo", 22)));
             a.addPictures(3, 3);
         }},
        {"trailing part of a record",
         [](Archive& a) {
             a.addPictures(0, 5);
             // Five bytes, where a whole record of three 32-bit numbers takes twelve.
             a.indexTail = "12345";
         }},
        {"disk full in the middle", [](Archive& a) { a.addPictures(0, 10); }, linkFull("00000104.emf")},
        {"output that cannot be created", [](Archive& a) { a.addPictures(0, 10); },
         [](const std::string& runDir, const std::string&) {
             ::mkdir((runDir + "/00000105.emf").c_str(), 0755);
         }},
        {"a picture written over the data file", [](Archive& a) { a.addPictures(0, 10); },
         [](const std::string& runDir, const std::string& archiveDir) {
             // A hard link makes both names one file: writing picture 0x104 changes the data that
             // later pictures are read from, so the result depends on when each item is read.
             ASSERT_EQ(::link((archiveDir + "/pict.dat").c_str(), (runDir + "/00000104.emf").c_str()), 0);
         }},
        {"standard output a closed pipe", [](Archive& a) { a.addPictures(0, 6); }, nullptr, true},
        {"closed pipe after many names",
         [](Archive& a) {
             // More names than standard output buffers, so the pipe breaks
             // in the middle of the run.
             std::string bare = encode("");
             // Each name takes 13 bytes with its newline, 78000 bytes in all.
             for (uint32_t n = 0; n < 6000; ++n) a.add(0x10000 + n, bare);
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate directories, because a case may overwrite its own archive and the second run
        // must start from an undamaged copy.
        test::TempDir one, four;
        Outcome expected, threaded;
        runCase(c, one.path(), "1", expected);
        runCase(c, four.path(), "4", threaded);
        // The run on one thread is the reference; no outcome is spelled out here.
        EXPECT_EQ(threaded.run.status, expected.run.status);
        EXPECT_EQ(threaded.run.signal, expected.run.signal);
        EXPECT_EQ(threaded.run.out, expected.run.out);
        EXPECT_EQ(threaded.run.err, expected.run.err);
        EXPECT_EQ(threaded.dataAfter, expected.dataAfter);
        EXPECT_EQ(threaded.files.size(), expected.files.size());
        // Compared inside EXPECT_TRUE, which keeps the binary contents of the files out of a
        // failure message.
        EXPECT_TRUE(threaded.files == expected.files);
    }
}

TEST(PixmornThreads, ThreadCountOption) {
    const std::string usage =
        "Usage: pixmorn [-v] [-d] -p pathname [pictno]\n"
        "    or pixmorn [-v] [-d] -f filename\n"
        "    -v: verbose (-vv for double verbose)\n"
        "    -d: dump tree each time\n";
    test::TempDir dir;
    Archive archive;
    archive.addPictures(0, 3);
    ASSERT_TRUE(archive.writer.write(dir.path()));
    // Picture 0 starts with FF D8 FF E0 and is still expected as ".emf": those four bytes alone do
    // not earn the ".jpg" ending.
    const std::string names = "00000100.emf\n00000101.emf\n00000102.emf\n";
    struct OptionCase {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // The count may be glued to its letter or be the next argument, so "-pj 2 ." leaves "." as the
    // pathname, while "-j -p ." takes "-p" for the count and fails. Options end at the first plain
    // argument, which is why "-j" after the pathname is refused.
    const OptionCase cases[] = {
        {{"-j", "0", "-p", "."}, 0, names, ""},
        {{"-j3", "-p", "."}, 0, names, ""},
        {{"-pj", "2", "."}, 0, names, ""},
        {{"-j", "2", "-p", ".", "1"}, 0, "00000101.emf\n", ""},
        {{"-j"}, 1, "", usage},
        {{"-p", ".", "-j", "2"}, 1, "", usage},
        {{"-j", "-p", "."}, 1, "", usage},
        {{"-j", "x", "-p", "."}, 1, "", usage},
        {{"-j2x", "-p", "."}, 1, "", usage},
        {{"-jv", "-p", "."}, 1, "", usage},
    };
    for (const OptionCase& c : cases) {
        // Reads the first argument unconditionally, so a case needs at least one.
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        for (const char* name : {"00000100.emf", "00000101.emf", "00000102.emf"})
            ::unlink(dir.file(name).c_str());
        test::ProgramRun run = test::runProgram(PIXMORN_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace morn
