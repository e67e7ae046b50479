// allmorn from a disc read in place: an ISO 9660 image with plain, Joliet
// or Rock Ridge names, and a cue sheet with raw sectors, each rescued
// exactly as the same files in a directory; damaged images rescued as far
// as they go; sources that are no disc refused with a hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "allmorn_test_support.h"
#include "raw_sectors.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::IsoNames;
using morn::test::RawTrackMode;
using morn::test::readBytes;
using morn::test::TempDir;
using morn::test::writeBytes;
using test::kSourceDir;
using test::ProgramRun;
using test::readTree;
using test::runAllmorn;

// The samples under upper-case 8.3 names, which every kind of image keeps
// as they are.
void makeUpperCaseDisc(const std::string& dir) {
    // copy_file neither makes directories nor overwrites, so the three directories come first and
    // `dir` must not hold an earlier copy.
    fs::create_directories(dir + "/DATA/PICT");
    fs::create_directories(dir + "/DATA/TEXT");
    fs::create_directories(dir + "/DATA/DOCS");
    fs::copy_file(kSourceDir + "/samples/pictures/pict.idx", dir + "/DATA/PICT/PICT.IDX");
    fs::copy_file(kSourceDir + "/samples/pictures/pict.dat", dir + "/DATA/PICT/PICT.DAT");
    fs::copy_file(kSourceDir + "/samples/items/itemloc.dat", dir + "/DATA/TEXT/ITEMLOC.DAT");
    fs::copy_file(kSourceDir + "/samples/items/item.dat", dir + "/DATA/TEXT/ITEM.DAT");
    fs::copy_file(kSourceDir + "/samples/boxmorn-sample.cfb", dir + "/DATA/DOCS/SAMPLE.CFB");
}

// The rescue in `out`, its report's source line left out.
std::map<std::string, std::string> rescuedTree(const std::string& out) {
    // The report names the path that was read, which differs between a directory and each image.
    // Without that line two rescues of the same files compare equal, report included.
    std::map<std::string, std::string> tree = readTree(out);
    std::string& report = tree["report.txt"];
    // The match starts at the newline before "source: " and the erased span stops short of the
    // next one, so one line goes and its neighbours stay apart: "a\nsource: x\nb" becomes "a\nb".
    // A source line that ends the report is erased to the end.
    size_t line = report.find("\nsource: ");
    if (line != std::string::npos) report.erase(line, report.find('\n', line + 1) - line);
    return tree;
}

// The report's source line without its newline, or an empty string where there is none.
std::string sourceLine(const std::string& out) {
    std::string report = readBytes(out + "/report.txt");
    size_t line = report.find("source: ");
    return line == std::string::npos ? "" : report.substr(line, report.find('\n', line) - line);
}

class DiscSourceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new TempDir;
        makeUpperCaseDisc(files());
        // One title for every run, which an image would take from its label.
        ProgramRun run = runAllmorn({"-j", "2", "--title", "T", files(), scratch_->file("from-files")});
        ASSERT_EQ(run.status, 0) << run.err;
        fromFiles_ = new std::map<std::string, std::string>(rescuedTree(scratch_->file("from-files")));
    }
    static void TearDownTestSuite() {
        delete fromFiles_;
        delete scratch_;
    }
    static std::string files() { return scratch_->file("files"); }
    static std::string image(IsoNames names, const std::string& name) {
        std::string path = scratch_->file(name);
        if (!fs::exists(path)) {
            std::string failure = morn::test::makeIsoImage(files(), path, names, "ENCYCLOPAEDIA");
            EXPECT_EQ(failure, "");
        }
        return path;
    }

    // Static because SetUpTestSuite runs without a fixture object, and pointers so that they are
    // made and freed with the suite.
    static TempDir* scratch_;
    static std::map<std::string, std::string>* fromFiles_;
};

TempDir* DiscSourceTest::scratch_ = nullptr;
std::map<std::string, std::string>* DiscSourceTest::fromFiles_ = nullptr;

TEST_F(DiscSourceTest, EveryKindOfImageIsRescuedAsItsFiles) {
    struct Case {
        const char* label;
        IsoNames names;
        bool raw;
        RawTrackMode mode;
        bool passBin;  // the .bin named instead of its cue sheet
        const char* source;
    };
    const Case cases[] = {
        {"plain", IsoNames::Plain, false, RawTrackMode::Mode1, false,
         "(ISO 9660 image, ISO 9660 names, volume \"ENCYCLOPAEDIA\")"},
        {"joliet", IsoNames::Joliet, false, RawTrackMode::Mode1, false, "(ISO 9660 image, Joliet names"},
        {"rock-ridge", IsoNames::RockRidge, false, RawTrackMode::Mode1, false, "Rock Ridge names"},
        {"both", IsoNames::Both, false, RawTrackMode::Mode1, false, "Rock Ridge names"},
        {"mode1", IsoNames::Plain, true, RawTrackMode::Mode1, false, "(cue sheet with raw mode 1 sectors"},
        {"mode2", IsoNames::Joliet, true, RawTrackMode::Mode2Form1, true,
         "(cue sheet with raw mode 2 sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string source = image(c.names, std::string(c.label) + ".iso");
        if (c.raw) {
            source = morn::test::writeBinAndCue(readBytes(source), c.mode, scratch_->path(), c.label);
            if (c.passBin) source = source.substr(0, source.size() - 4) + ".bin";
        }
        std::string out = scratch_->file(std::string("out-") + c.label);
        ProgramRun run = runAllmorn({"-j", "2", "--title", "T", source, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(rescuedTree(out), *fromFiles_);
        EXPECT_NE(sourceLine(out).find("source: " + source + " "), std::string::npos) << sourceLine(out);
        EXPECT_NE(sourceLine(out).find(c.source), std::string::npos) << sourceLine(out);
    }
}

// A block device that holds an image, as a USB stick written with one: a
// loop device stands in for it, where the tests may make one.
TEST_F(DiscSourceTest, BlockDeviceHoldingAnImageIsRescuedAsItsFiles) {
    std::string iso = image(IsoNames::Joliet, "joliet.iso");
    ProgramRun attach = morn::test::runProgram("/sbin/losetup", {"--find", "--show", "--read-only", iso});
    if (attach.status != 0) GTEST_SKIP() << "no loop device: " << attach.err;
    const std::string device = attach.out.substr(0, attach.out.find('\n'));
    struct Detach {
        std::string device;
        ~Detach() { morn::test::runProgram("/sbin/losetup", {"-d", device}); }
    } detach{device};
    std::string out = scratch_->file("out-device");
    ProgramRun run = runAllmorn({"-j", "2", "--title", "T", device, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rescuedTree(out), *fromFiles_);
    EXPECT_EQ(sourceLine(out),
              "source: " + device + " (ISO 9660 image, Joliet names, volume \"ENCYCLOPAEDIA\")");
}

// Where the directory record named `name` (as stored: "TEXT", "ITEM.DAT;1")
// lies in a plain image: its length byte.
size_t recordOf(const std::string& iso, const std::string& name) {
    // Tries every byte offset instead of walking the directories. The loop's bound keeps the name
    // length at offset 32 and the name from offset 33 inside the image.
    for (size_t at = 0; at + 33 + name.size() <= iso.size(); ++at) {
        size_t length = static_cast<unsigned char>(iso[at]);
        // File data could hold the same name by chance, so the fields around it must fit as well.
        // For "ITEM.DAT;1" the byte at 32 must be 10 and the record at least 43 bytes long. A
        // directory record also never crosses a 2048-byte sector.
        if (static_cast<unsigned char>(iso[at + 32]) == name.size() &&
            iso.compare(at + 33, name.size(), name) == 0 && length >= 33 + name.size() &&
            at % 2048 + length <= 2048)
            return at;
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
}

// ISO 9660 stores such numbers twice, little-endian and then big-endian, in eight bytes.
// 0x00FFFFFF becomes FF FF FF 00 00 FF FF FF. Both halves are written so that they agree whichever
// one a reader takes.
void putBothEndian32(std::string& iso, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        iso[at + i] = static_cast<char>(value >> (8 * i));
        iso[at + 7 - i] = static_cast<char>(value >> (8 * i));
    }
}

uint32_t littleEndian32(const std::string& iso, size_t at) {
    uint32_t value = 0;
    // Goes from the highest byte down. The cast keeps bytes from 0x80 up from being sign-extended
    // over the bits already gathered.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(iso[at + i]);
    return value;
}

// The archives of the disc, each with its files as stored and where its
// output goes.
struct DiscArchive {
    // Without a slash at the end, as `hurt` in the damage test is compared with it.
    const char* directory;
    std::vector<std::string> files;
    // A prefix of paths in the output tree, its closing slash included.
    const char* output;
};
const DiscArchive kArchives[] = {
    {"DATA/PICT", {"PICT.DAT;1", "PICT.IDX;1"}, "pictures/DATA/PICT/"},
    {"DATA/TEXT", {"ITEM.DAT;1", "ITEMLOC.DAT;1"}, "articles/DATA/TEXT/"},
    {"DATA/DOCS", {"SAMPLE.CFB;1"}, "storage/DATA/DOCS/"},
};

// The path and first sector of the file whose data lies last in `iso`:
// genisoimage's order of the data differs between file systems.
std::pair<std::string, uint32_t> lastFile(const std::string& iso) {
    std::pair<std::string, uint32_t> last{"", 0};
    for (const DiscArchive& archive : kArchives) {
        for (const std::string& file : archive.files) {
            // The first sector of the data stands at offset 2 of a directory record.
            uint32_t sector = littleEndian32(iso, recordOf(iso, file) + 2);
            if (sector >= last.second)
                last = {std::string(archive.directory) + "/" + file.substr(0, file.size() - 2), sector};
        }
    }
    return last;
}

TEST_F(DiscSourceTest, DamagedImageIsRescuedAsFarAsItGoes) {
    const std::string plain = readBytes(image(IsoNames::Plain, "plain.iso"));
    const auto [lastPath, lastSector] = lastFile(plain);
    struct Case {
        const char* label;
        std::string damaged;
        bool raw;           // read through a cue sheet
        std::string fault;  // in the report's "Damaged disc:" lines
        std::string hurt;   // the directory whose archive suffers
        bool failedItems;   // items of it are listed as failed
    };
    auto patched = [&](const std::string& name, size_t field, uint32_t value) {
        std::string iso = plain;
        putBothEndian32(iso, recordOf(iso, name) + field, value);
        return iso;
    };
    const std::string lastDirectory = lastPath.substr(0, lastPath.rfind('/'));
    // An index cut short lists fewer items, none of them failed; a data
    // file cut short fails the items it held.
    const bool lastIsIndex =
        lastPath.find(".IDX") != std::string::npos || lastPath.find("LOC.") != std::string::npos;
    const Case cases[] = {
        {"directory loop", patched("TEXT", 2, littleEndian32(plain, recordOf(plain, "DATA") + 2)), false,
         "directory DATA/TEXT loops back to DATA; not scanned", "DATA/TEXT", false},
        {"directory past the end", patched("TEXT", 2, 0x00FFFFFF), false,
         "directory DATA/TEXT lies past the disc's end", "DATA/TEXT", false},
        {"size past the end", patched("ITEM.DAT;1", 10, 0x7FFFFFFF), false,
         "DATA/TEXT/ITEM.DAT runs past the disc's end", "", false},
        {"truncated image", plain.substr(0, static_cast<size_t>(lastSector) * 2048 + 40), false,
         lastPath + " runs past the disc's end: 40 of its", lastDirectory, !lastIsIndex},
        {"unreadable sectors of a .bin", plain.substr(0, static_cast<size_t>(lastSector) * 2048), true,
         lastPath + " runs past the disc's end: 0 of its", lastDirectory, !lastIsIndex},
        // The index is read as far as the disc goes, not as far as its
        // record claims: no 357,913,940 pictures from a disc this small.
        {"size bomb", patched("PICT.IDX;1", 10, 0xFFFFFFFF), false,
         "DATA/PICT/PICT.IDX runs past the disc's end", "DATA/PICT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string label = c.label;
        for (char& ch : label) ch = ch == ' ' || ch == '.' ? '-' : ch;
        std::string source = scratch_->file("damaged-" + label + ".iso");
        writeBytes(source, c.damaged);
        if (c.raw)
            source = morn::test::writeBinAndCue(c.damaged, RawTrackMode::Mode1, scratch_->path(),
                                                "damaged-" + label);
        std::string out = scratch_->file("out-damaged-" + label);
        ProgramRun run = runAllmorn({"-j", "2", source, out});
        EXPECT_EQ(run.status, 2) << run.err << run.out;
        std::string report = readBytes(out + "/report.txt");
        EXPECT_NE(report.find("Damaged disc:\n  "), std::string::npos) << report;
        EXPECT_NE(report.find(c.fault), std::string::npos) << report;
        // Items lost are listed one by one, or, where the disc holds only
        // part of a data file, counted on the one line that says so.
        const std::string failed = report.substr(std::min(report.find("\nFailed ("), report.size()));
        const bool itemsLost = failed.find("\n  item ") != std::string::npos ||
                               failed.find("\n  picture ") != std::string::npos ||
                               failed.find("in the part that is missing") != std::string::npos;
        EXPECT_EQ(itemsLost, c.failedItems) << report;
        EXPECT_LT(report.size(), 200'000u);
        EXPECT_EQ(report.find("357913940"), std::string::npos);
        // Every archive the damage does not touch comes out as from the files.
        std::map<std::string, std::string> rescued = readTree(out);
        for (const DiscArchive& archive : kArchives) {
            if (archive.directory == c.hurt) continue;
            for (const auto& [path, bytes] : *fromFiles_) {
                if (path.compare(0, std::strlen(archive.output), archive.output) == 0) {
                    EXPECT_EQ(rescued[path], bytes) << path;
                }
            }
        }
    }
}

// A file of an archive that the disc holds none of, as an image cut short
// leaves it: the report says so once, as it is, instead of failing every
// item it would have held for a reason it does not have, and the index
// tells the reader, in Japanese, that the encyclopaedia could not be read.
TEST_F(DiscSourceTest, FileOfAnArchiveCutShortIsSaidOnce) {
    const std::string plain = readBytes(image(IsoNames::Plain, "plain.iso"));
    const uint32_t pastTheEnd = static_cast<uint32_t>(plain.size() / 2048);
    struct Case {
        const char* label;
        const char* record;  // the file moved past the disc's end
        const char* says;    // the one line of the report's failures
    };
    const Case cases[] = {
        {"location file", "ITEMLOC.DAT;1",
         "  DATA/TEXT/ITEMLOC.DAT is cut short: 0 of 80 bytes on the disc\n"},
        {"data file", "ITEM.DAT;1",
         "  DATA/TEXT/ITEM.DAT is cut short: 0 of 1,731 bytes on the disc, and 5 items lie in the part that "
         "is "
         "missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string damaged = plain;
        putBothEndian32(damaged, recordOf(damaged, c.record) + 2, pastTheEnd);
        const std::string source = scratch_->file(std::string("cut-") + c.record + ".iso");
        writeBytes(source, damaged);
        const std::string out = scratch_->file(std::string("out-cut-") + c.record);
        ProgramRun run = runAllmorn({"-j", "2", source, out});
        EXPECT_EQ(run.status, 2) << run.err;
        const std::string report = readBytes(out + "/report.txt");
        EXPECT_NE(report.find(std::string("Failed (1):\n") + c.says), std::string::npos) << report;
        EXPECT_EQ(report.find("lies outside"), std::string::npos) << report;
        EXPECT_NE(readBytes(out + "/index.html")
                      .find("<p class=\"damaged\">この百科事典はディスクの損傷のため読めませんでした</p>"),
                  std::string::npos);
        // The other archives come out whole.
        EXPECT_EQ(readBytes(out + "/pictures/DATA/PICT/1a2b0001.jpg"),
                  fromFiles_->at("pictures/DATA/PICT/1a2b0001.jpg"));
    }
}

// A file of the disc that is no archive's, whose record claims 4 GiB on a
// disc of a few hundred KiB: its copy holds what the disc holds, no more,
// and the report says it is cut short.
TEST(DiscOtherFilesTest, AFileClaimingMoreThanTheDiscHoldsIsCopiedAsFarAsItGoes) {
    TempDir scratch;
    makeUpperCaseDisc(scratch.file("files"));
    writeBytes(scratch.file("files/BOX.JPG"), "\xff\xd8\xff\xe0 the box");
    const std::string iso = scratch.file("disc.iso");
    ASSERT_EQ(morn::test::makeIsoImage(scratch.file("files"), iso, IsoNames::Plain, "ENCYCLOPAEDIA"), "");
    std::string image = readBytes(iso);
    const size_t record = recordOf(image, "BOX.JPG;1");
    putBothEndian32(image, record + 10, 0xFFFFFFFF);
    writeBytes(iso, image);
    const size_t start = size_t{littleEndian32(image, record + 2)} * 2048;
    ASSERT_LT(start, image.size());

    const std::string out = scratch.file("out");
    ProgramRun run = runAllmorn({iso, out});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string copy = readBytes(out + "/other/BOX.JPG");
    EXPECT_EQ(copy.size(), image.size() - start);
    EXPECT_TRUE(copy == image.substr(start));
    const std::string report = readBytes(out + "/report.txt");
    const size_t there = image.size() - start;
    const std::string thereShown =
        there >= 1000 ? std::to_string(there / 1000) + "," + std::to_string(there % 1000 + 1000).substr(1)
                      : std::to_string(there);
    EXPECT_NE(report.find("  BOX.JPG is cut short: " + thereShown +
                          " of 4,294,967,295 bytes on the disc, so its copy holds only that much\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  BOX.JPG: copied as other/BOX.JPG\n"), std::string::npos) << report;
}

TEST(DiscSourceRefusalTest, SourcesThatAreNoDiscAreRefusedWithAHint) {
    TempDir scratch;
    writeBytes(scratch.file("notes.txt"), "not a disc\n");
    writeBytes(scratch.file("empty.iso"), "");
    // Twenty raw sectors of 2352 bytes, of which the first begins with the 12-byte sync pattern of
    // a CD sector. The length is passed explicitly because the pattern starts with a zero byte,
    // where a plain C string would end.
    std::string raw(2352 * 20, '\0');
    raw.replace(0, 12, std::string("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12));
    writeBytes(scratch.file("alone.bin"), raw);
    // A well-formed cue sheet whose lost.bin is never written.
    writeBytes(scratch.file("lost.cue"),
               "FILE \"lost.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    struct Case {
        std::string source;
        const char* says;
    };
    const Case cases[] = {
        {scratch.file("notes.txt"), "notes.txt is not a directory or a disc image"},
        {scratch.file("empty.iso"), "empty.iso is not a directory or a disc image"},
        {scratch.file("alone.bin"), "alone.bin holds raw CD sectors, but no cue sheet"},
        {scratch.file("lost.cue"),
         "lost.cue is a cue sheet that cannot be read, or the .bin it names is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ProgramRun run = runAllmorn({c.source, scratch.file("out")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // A refusal must come before the output directory is made. The cases share one output
        // path, so a directory left by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(scratch.file("out")));
    }
    ProgramRun run = runAllmorn({scratch.file("notes.txt"), scratch.file("out")});
    EXPECT_NE(run.err.find("mount it and pass the directory instead"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace morn::all
