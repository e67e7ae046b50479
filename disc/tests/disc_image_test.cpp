// Discs made by tools independent of morn (genisoimage, and a writer of
// raw sectors that libcdio reads back through a cue sheet), and discs
// damaged on purpose, down to single directory records written by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "disc_image.h"
#include "raw_sectors.h"
#include "temp_dir.h"

namespace morn {
namespace {

using test::IsoNames;
using test::RawTrackMode;

// Bytes that differ from sector to sector, so that a sector read from the
// wrong place shows.
std::string patterned(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // The arithmetic wraps at 32 bits. The byte is taken from bits 16 to 23 because the low
        // bits of such a generator repeat quickly: the lowest eight come round every 256 steps,
        // which would make all 2048-byte sectors alike.
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The source tree: a file over several of libcdio's runs of sectors, one
// of a single sector, an empty one and a name that plain ISO 9660 cannot
// spell.
const std::map<std::string, std::string>& sourceFiles() {
    // Neither patterned file fills its last sector: 5000 bytes are two sectors and 904 bytes,
    // 70001 are 34 sectors and 369 bytes. A read that rounds a size to whole sectors therefore
    // shows.
    static const std::map<std::string, std::string> files = {
        {"data/text/item.dat", "hello item\n"},
        {"Pics/Sunrise.jpg", patterned(5000, 1)},
        {"readme.txt", "readme"},
        {"empty.dat", ""},
        {"big.bin", patterned(70001, 2)},
        {"記事.txt", "kiji"},
    };
    return files;
}

// The paths of the tree above as each kind of name shows them, with the
// file each stands for ("" for a directory).
const std::map<std::string, std::string> kPlainPaths = {
    {"BIG.BIN", "big.bin"},
    {"DATA", ""},
    {"DATA/TEXT", ""},
    {"DATA/TEXT/ITEM.DAT", "data/text/item.dat"},
    {"EMPTY.DAT", "empty.dat"},
    {"PICS", ""},
    {"PICS/SUNRISE.JPG", "Pics/Sunrise.jpg"},
    {"README.TXT", "readme.txt"},
    {"______.TXT", "記事.txt"},
};
// Joliet and Rock Ridge both keep the source's spelling, so one table serves the two and each file
// stands for itself. The plain names above are in upper case instead, and give the six UTF-8 bytes
// of 記事 as six underscores.
const std::map<std::string, std::string> kSourcePaths = {
    {"big.bin", "big.bin"},
    {"data", ""},
    {"data/text", ""},
    {"data/text/item.dat", "data/text/item.dat"},
    {"empty.dat", "empty.dat"},
    {"Pics", ""},
    {"Pics/Sunrise.jpg", "Pics/Sunrise.jpg"},
    {"readme.txt", "readme.txt"},
    {"記事.txt", "記事.txt"},
};

// The descriptions expected of the good discs spell this label out, so the two must change
// together.
constexpr char kLabel[] = "MORN_SAMPLE";

// The images every test reads, made once.
struct Images {
    test::TempDir dir;
    std::string error;  // why they could not be made
    // Initialised from dir, so it must stay declared after it.
    std::string source = dir.file("source");
    std::string path(const std::string& name) const { return dir.file(name); }
};

const Images& images() {
    // Made on first use and removed at exit.
    static Images made;
    static const bool built = [] {
        Images* images = &made;
        for (const auto& [path, bytes] : sourceFiles()) {
            std::filesystem::create_directories(
                std::filesystem::path(images->source + "/" + path).parent_path());
            test::writeBytes(images->source + "/" + path, bytes);
        }
        const std::pair<const char*, IsoNames> kinds[] = {{"plain.iso", IsoNames::Plain},
                                                          {"joliet.iso", IsoNames::Joliet},
                                                          {"rock.iso", IsoNames::RockRidge},
                                                          {"both.iso", IsoNames::Both}};
        for (const auto& [name, names] : kinds) {
            std::string error = test::makeIsoImage(images->source, images->path(name), names, kLabel);
            if (!error.empty()) images->error = error;
        }
        if (images->error.empty()) {
            test::writeBinAndCue(test::readBytes(images->path("plain.iso")), RawTrackMode::Mode1,
                                 images->dir.path(), "mode1");
            test::writeBinAndCue(test::readBytes(images->path("joliet.iso")), RawTrackMode::Mode2Form1,
                                 images->dir.path(), "mode2");
            test::writeBinAndCue(test::readBytes(images->path("rock.iso")), RawTrackMode::Mode1,
                                 images->dir.path(), "rock1");
            // A quoted FILE name with a space, and a bare one on lines that
            // end in CR LF, in a directory of its own.
            test::writeBinAndCue(test::readBytes(images->path("plain.iso")), RawTrackMode::Mode1,
                                 images->dir.path(), "mode 1");
            std::filesystem::create_directory(images->path("sheets"));
            test::writeBytes(images->path("sheets/bare.bin"), test::readBytes(images->path("mode1.bin")));
            test::writeBytes(images->path("sheets/bare.cue"),
                             "FILE bare.bin BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
        }
        return true;
    }();
    (void)built;
    return made;
}

// Every path of the tree, directories and files alike.
std::set<std::string> treePaths(const DiscTree& tree) {
    std::set<std::string> paths;
    for (const auto& [directory, entries] : tree.directories) {
        // The root's key is empty, so its entries get no slash in front; "DATA/TEXT" and
        // "ITEM.DAT" join to "DATA/TEXT/ITEM.DAT".
        for (const DiscEntry& entry : entries)
            paths.insert(directory.empty() ? entry.name : directory + "/" + entry.name);
    }
    return paths;
}

// A region read the way the format readers read one: in pieces that do
// not line up with sectors.
std::string readRegion(const FileRegion& region) {
    std::string bytes;
    // 7001 bytes are three sectors and 857 bytes, so the second piece starts 857 bytes into a
    // sector and later ones shift further.
    uint8_t piece[7001];
    int64_t got;
    // The bytes gathered so far give the next position. Zero at the end and a negative result both
    // stop the loop, so a failed read shows up as bytes missing from the result.
    while ((got = region.readAt(bytes.size(), piece, sizeof piece)) > 0)
        bytes.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(got));
    return bytes;
}

// GoogleTest's ASSERT macros work only in functions returning void, so this records the failure,
// with the refusal, and still returns null. The caller has to stop on null itself.
std::unique_ptr<DiscImage> openOrFail(const std::string& path) {
    std::string refusal;
    std::unique_ptr<DiscImage> disc = DiscImage::open(path, refusal);
    EXPECT_NE(disc, nullptr) << path << " " << refusal;
    return disc;
}

// Joined into one string so that a comparison with "" prints the problem lines themselves when it
// fails.
std::string problemsOf(const DiscTree& tree) {
    std::string lines;
    for (const std::string& problem : tree.problems) lines += problem + "\n";
    return lines;
}

// The file is a bare name, joined to the images' directory only when the test runs, so that
// building the table of rows makes no image.
struct GoodDisc {
    const char* title;
    const char* file;
    DiscNames names;
    const char* description;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a parameter; without
// it a failure would show the struct as raw bytes. It must stay in the row type's namespace.
void PrintTo(const GoodDisc& row, std::ostream* out) { *out << row.title; }

class GoodDiscTest : public testing::TestWithParam<GoodDisc> {};

// Checks the tree as a whole first, then each path by its exact spelling together with its bytes,
// and last the looser spellings that find accepts and the paths it must not find.
TEST_P(GoodDiscTest, ListsReadsAndFindsEveryFileOfTheSource) {
    const GoodDisc& row = GetParam();
    ASSERT_EQ(images().error, "");
    std::unique_ptr<DiscImage> disc = openOrFail(images().path(row.file));
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->description(), row.description);
    EXPECT_EQ(problemsOf(disc->tree()), "");
    EXPECT_EQ(disc->tree().names, row.names);

    const auto& expected = row.names == DiscNames::Plain ? kPlainPaths : kSourcePaths;
    std::set<std::string> wanted;
    for (const auto& [path, source] : expected) wanted.insert(path);
    // Comparing whole sets fails on an extra path as well as on a missing one, so a stray ";1" or
    // a leftover entry is caught too.
    EXPECT_EQ(treePaths(disc->tree()), wanted);

    for (const auto& [path, source] : expected) {
        std::string shown;
        const DiscEntry* entry = disc->find(path, &shown);
        ASSERT_NE(entry, nullptr) << path;
        // Asked in the disc's own spelling, find must report that same spelling back.
        EXPECT_EQ(shown, path);
        EXPECT_EQ(entry->kind, source.empty() ? DiscEntryKind::Directory : DiscEntryKind::File) << path;
        // A directory has no bytes to compare, so only its kind is checked.
        if (source.empty()) continue;
        const std::string& bytes = sourceFiles().at(source);
        EXPECT_EQ(entry->size, bytes.size()) << path;
        // Not EXPECT_EQ on the bytes: a 70 KB difference says nothing.
        EXPECT_TRUE(readRegion(disc->region(*entry)) == bytes) << path << " reads back different bytes";
    }

    // However the path is asked for, find reports the spelling on the disc, not the one in the
    // question.
    const std::string item = row.names == DiscNames::Plain ? "DATA/TEXT/ITEM.DAT" : "data/text/item.dat";
    // The spellings vary the case, add a version, and put in a leading slash, a doubled slash and
    // a "." component. On a plain disc none of the four is the exact name, so each has to go
    // through the looser match.
    for (const char* asked :
         {"data/text/item.dat", "DATA/TEXT/ITEM.DAT;1", "/Data//Text/./Item.dat", "data/text/item.dat;1"}) {
        std::string shown;
        EXPECT_NE(disc->find(asked, &shown), nullptr) << asked;
        EXPECT_EQ(shown, item) << asked;
    }
    // Looseness has limits: a missing extension is not made up for, a file is not looked for in
    // other directories, and a file in the middle of a path is not taken for a directory.
    for (const char* missing :
         {"data/text/item", "data/item.dat", "readme.txt/item.dat", "data/text/item.dat/x"})
        EXPECT_EQ(disc->find(missing), nullptr) << missing;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, GoodDiscTest,
    testing::Values(GoodDisc{"Plain", "plain.iso", DiscNames::Plain,
                             "ISO 9660 image, ISO 9660 names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"Joliet", "joliet.iso", DiscNames::Joliet,
                             "ISO 9660 image, Joliet names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"RockRidge", "rock.iso", DiscNames::RockRidge,
                             "ISO 9660 image, Rock Ridge names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"RockRidgeOverJoliet", "both.iso", DiscNames::RockRidge,
                             "ISO 9660 image, Rock Ridge names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"CueMode1", "mode1.cue", DiscNames::Plain,
                             "cue sheet with raw mode 1 sectors, ISO 9660 names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"CueMode2", "mode2.cue", DiscNames::Joliet,
                             "cue sheet with raw mode 2 sectors, Joliet names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"BinBesideItsCue", "rock1.bin", DiscNames::RockRidge,
                             "cue sheet with raw mode 1 sectors, Rock Ridge names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"CueOfAQuotedNameWithASpace", "mode 1.cue", DiscNames::Plain,
                             "cue sheet with raw mode 1 sectors, ISO 9660 names, volume \"MORN_SAMPLE\""},
                    GoodDisc{"CueOfABareNameInAnotherDirectory", "sheets/bare.cue", DiscNames::Plain,
                             "cue sheet with raw mode 1 sectors, ISO 9660 names, volume \"MORN_SAMPLE\""}),
    [](const testing::TestParamInfo<GoodDisc>& info) { return info.param.title; });

// A disc written record by record, for damage that no image maker writes:
// a volume descriptor at sector 16, a terminator at 17, and the tree
//   18  the root: DATA, README.TXT
//   19  DATA: TEXT
//   20  DATA/TEXT: ITEM.DAT
//   21  README.TXT's bytes, 22 ITEM.DAT's
// then whatever sectors a case adds.
struct Record {
    // The identifier's bytes as they stand on the disc, version included; a single byte 0 or 1
    // makes the directory's own record or its parent's.
    std::string name;
    uint32_t sector;
    uint32_t size;
    bool directory;
    int length = 0;           // the length byte, when not the record's own
    std::string systemUse{};  // Rock Ridge entries after the name
};

// The constructor lays down a tree without faults in memory; a case then rewrites whole
// directories with directory() or writes bytes through sector(), and the test uses the result from
// bytes(). A sector index must stay below the count given to the constructor.
class HandDisc {
public:
    static constexpr uint32_t kRoot = 18, kData = 19, kText = 20;
    // Kept apart from the constructor so that rootWith can write the root again with these two
    // records and more.
    static const std::vector<Record>& rootRecords() {
        static const std::vector<Record> records = {{"DATA", kData, 2048, true},
                                                    {"README.TXT;1", 21, 6, false}};
        return records;
    }

    // The default of 23 covers sectors 0 to 22, the last of them ITEM.DAT's. The vector starts as
    // zeros, so whatever is not written below, such as the first sixteen sectors, reads as zero.
    explicit HandDisc(uint32_t sectors = 23) : bytes_(static_cast<size_t>(sectors) * 2048) {
        uint8_t* primary = sector(16);
        primary[0] = 1;
        std::memcpy(primary + 1, "CD001\1", 6);
        // The label field is 32 bytes padded with spaces, so it is filled with spaces before the
        // four letters go in.
        std::memset(primary + 40, ' ', 32);
        std::memcpy(primary + 40, "HAND", 4);
        // The descriptor carries a record for the root at byte 156. With a name of one byte it is
        // 34 bytes long, exactly the room the field has.
        writeRecord(primary + 156, Record{std::string(1, '\0'), kRoot, 2048, true});
        uint8_t* end = sector(17);
        end[0] = 255;
        std::memcpy(end + 1, "CD001\1", 6);
        // Each directory is one sector long, and the root is its own parent. The file sizes in the
        // records, 6 and 11, match the bytes copied in below.
        directory(kRoot, kRoot, rootRecords());
        directory(kData, kRoot, {{"TEXT", kText, 2048, true}});
        directory(kText, kData, {{"ITEM.DAT;1", 22, 11, false}});
        std::memcpy(sector(21), "readme", 6);
        std::memcpy(sector(22), "hello item\n", 11);
    }

    uint8_t* sector(uint32_t index) { return bytes_.data() + static_cast<size_t>(index) * 2048; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Writes the directory at `at` anew: "." (with `dotSystemUse`) and ".."
    // and `records`, one after another.
    void directory(uint32_t at, uint32_t parent, const std::vector<Record>& records,
                   const std::string& dotSystemUse = "") {
        uint8_t* place = sector(at);
        // Clearing the sector removes the old records and leaves the zero length byte that ends
        // the new ones. The records are not split over sectors, so together they must fit in 2048
        // bytes.
        std::memset(place, 0, 2048);
        // The system use bytes go on the directory's own record, the place where a root announces
        // Rock Ridge with "SP".
        size_t offset = writeRecord(place, Record{std::string(1, '\0'), at, 2048, true, 0, dotSystemUse});
        offset += writeRecord(place + offset, Record{std::string(1, '\1'), parent, 2048, true});
        for (const Record& record : records) offset += writeRecord(place + offset, record);
    }

private:
    static size_t writeRecord(uint8_t* place, const Record& record) {
        // The System Use area starts at an even offset, so a name of even length gets a padding
        // byte: "ITEM.DAT;1" has 10 bytes and ends at 33 + 10 + 1 = 44, while a one-byte name ends
        // at 34.
        size_t nameEnd = 33 + record.name.size() + (record.name.size() % 2 == 0 ? 1 : 0);
        size_t length = nameEnd + record.systemUse.size();
        // A false length changes this byte alone. The value returned is still the true length, so
        // the next record follows the bytes really written. A true length must not exceed 255.
        place[0] = static_cast<uint8_t>(record.length != 0 ? record.length : static_cast<int>(length));
        // ISO 9660 stores each number twice, low byte first and then high byte first. Sector 1000
        // is 0x3E8, so 0xE8 goes to bytes 2 and 9 and 3 to bytes 8 and 3; the size fills bytes 10
        // to 17 the same way.
        for (int i = 0; i < 4; ++i) {
            place[2 + i] = place[9 - i] = static_cast<uint8_t>(record.sector >> (8 * i));
            place[10 + i] = place[17 - i] = static_cast<uint8_t>(record.size >> (8 * i));
        }
        place[25] = record.directory ? 2 : 0;
        // The volume sequence number, 1, as a 16-bit number in both byte orders: its low byte
        // comes first in one copy and last in the other.
        place[28] = place[31] = 1;
        place[32] = static_cast<uint8_t>(record.name.size());
        std::memcpy(place + 33, record.name.data(), record.name.size());
        std::memcpy(place + nameEnd, record.systemUse.data(), record.systemUse.size());
        return length;
    }

    std::vector<uint8_t> bytes_;
};

// Rock Ridge's "NM" entry with a piece of a name, more to follow; "CE",
// the entries going on at `offset` of `sector` for `length` bytes.
std::string namePiece(const std::string& piece) {
    // The length counts the five bytes before the piece: two letters, length, version and flags. A
    // piece can thus have at most 250 bytes. The flag 1 says that the name goes on in another
    // entry.
    return std::string("NM") + static_cast<char>(5 + piece.size()) + '\1' + '\1' + piece;
}
// The length is fixed: four bytes of header and three numbers of eight bytes each, 28 in all.
std::string continuation(uint32_t sector, uint32_t offset, uint32_t length) {
    std::string field = std::string("CE") + static_cast<char>(28) + '\1';
    for (uint32_t value : {sector, offset, length}) {
        for (int i = 0; i < 4; ++i) field += static_cast<char>(value >> (8 * i));
        for (int i = 3; i >= 0; --i) field += static_cast<char>(value >> (8 * i));
    }
    return field;
}

// Writing a directory wipes its sector, so a case that only wants to add to the root has to write
// the usual records again as well.
std::vector<Record> rootWith(std::vector<Record> more) {
    std::vector<Record> records = HandDisc::rootRecords();
    records.insert(records.end(), more.begin(), more.end());
    return records;
}

// The path of a directory at the given depth, the root being depth 0: chain(3) is "DEEP/D/D".
std::string chain(int levels) {
    std::string path = "DEEP";
    for (int i = 1; i < levels; ++i) path += "/D";
    return path;
}

struct DamagedDisc {
    const char* title;
    std::function<void(HandDisc&)> damage;
    const char* problem;  // a distinctive part of the one problem line
    // Paths expected besides the four of the undamaged tree.
    std::vector<std::string> present;
    // Paths that must be missing. They are also taken off the four expected ones, so a case can
    // say that a standard path is lost.
    std::vector<std::string> absent;
    // Has to be raised when the damage writes to sector 23 or beyond.
    uint32_t sectors = 23;
};

void PrintTo(const DamagedDisc& row, std::ostream* out) { *out << row.title; }

class DamagedDiscTest : public testing::TestWithParam<DamagedDisc> {};

// Through an image file, as a user's disc is read; every file that is
// listed reads what the image holds of it and no more.
TEST_P(DamagedDiscTest, ReportsTheFaultOnceAndKeepsTheRest) {
    const DamagedDisc& row = GetParam();
    HandDisc hand(row.sectors);
    row.damage(hand);
    test::TempDir dir;
    test::writeBytes(dir.file("hand.iso"), hand.bytes());
    std::unique_ptr<DiscImage> disc = openOrFail(dir.file("hand.iso"));
    ASSERT_NE(disc, nullptr);
    const DiscTree& tree = disc->tree();
    ASSERT_EQ(tree.problems.size(), 1u) << problemsOf(tree);
    EXPECT_NE(tree.problems[0].find(row.problem), std::string::npos) << tree.problems[0];

    // What the fault did not touch is still there.
    std::set<std::string> kept = {"DATA", "DATA/TEXT", "DATA/TEXT/ITEM.DAT", "README.TXT"};
    for (const std::string& path : row.absent) kept.erase(path);
    kept.insert(row.present.begin(), row.present.end());
    std::set<std::string> paths = treePaths(tree);
    for (const std::string& path : kept) EXPECT_EQ(paths.count(path), 1u) << path;
    for (const std::string& path : row.absent) EXPECT_EQ(paths.count(path), 0u) << path;

    for (const auto& [directory, entries] : tree.directories) {
        for (const DiscEntry& entry : entries) {
            if (entry.kind != DiscEntryKind::File) continue;
            uint64_t start = static_cast<uint64_t>(entry.firstSector) * 2048;
            uint64_t there = start < hand.bytes().size() ? hand.bytes().size() - start : 0;
            // The region itself is no longer than that: its length is what
            // the readers count records by.
            ASSERT_EQ(disc->region(entry).length, std::min<uint64_t>(entry.size, there)) << entry.name;
            std::string bytes = readRegion(disc->region(entry));
            ASSERT_EQ(bytes.size(), std::min<uint64_t>(entry.size, there)) << entry.name;
            EXPECT_EQ(0, std::memcmp(bytes.data(), hand.bytes().data() + start, bytes.size())) << entry.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedDiscTest,
    testing::Values(
        DamagedDisc{"DirectoryPastTheEnd",
                    [](HandDisc& d) {
                        // A directory that starts off the disc is not listed at all, unlike the
                        // next case, where the start is on it.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"FAR", 1000, 2048, true}}));
                    },
                    "directory FAR lies past the disc's end (sector 1000 of 23)",
                    {},
                    {"FAR"}},
        DamagedDisc{"DirectoryRunningPastTheEnd",
                    [](HandDisc& d) {
                        // Four sectors are claimed and only sector 23 exists. It is all zeros and
                        // so holds no records; the directory stays listed, with nothing in it.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"LONG", 23, 8192, true}}));
                    },
                    "LONG runs past the disc's end",
                    {"LONG"},
                    {},
                    24},
        DamagedDisc{"LoopToTheParent",
                    [](HandDisc& d) {
                        // ITEM.DAT is given again because the sector is cleared first. The absent
                        // path below UP shows that the loop is not followed even once.
                        d.directory(HandDisc::kText, HandDisc::kData,
                                    {{"ITEM.DAT;1", 22, 11, false}, {"UP", HandDisc::kData, 2048, true}});
                    },
                    "directory DATA/TEXT/UP loops back to DATA",
                    {},
                    {"DATA/TEXT/UP", "DATA/TEXT/UP/TEXT"}},
        DamagedDisc{"LoopToTheRoot",
                    [](HandDisc& d) {
                        d.directory(HandDisc::kText, HandDisc::kData,
                                    {{"ITEM.DAT;1", 22, 11, false}, {"TOP", HandDisc::kRoot, 2048, true}});
                    },
                    "directory DATA/TEXT/TOP loops back to the root directory",
                    {},
                    {"DATA/TEXT/TOP"}},
        DamagedDisc{"TheSameDirectoryTwice",
                    [](HandDisc& d) {
                        // ALSO lies in the root and is reached before DATA/TEXT, so it keeps the
                        // entries, and the standard path is the one reported and left out.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot,
                                    rootWith({{"ALSO", HandDisc::kText, 2048, true}}));
                    },
                    "directory DATA/TEXT is the same directory as ALSO",
                    {"ALSO/ITEM.DAT"},
                    {"DATA/TEXT", "DATA/TEXT/ITEM.DAT"}},
        DamagedDisc{
            "FilePastTheEnd",
            [](HandDisc& d) {
                // The file shares sector 22 with ITEM.DAT, which is no fault for files: the one
                // problem is the length.
                d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"BIG.DAT;1", 22, 10000, false}}));
            },
            "BIG.DAT runs past the disc's end: 2048 of its 10000 bytes are on it",
            {"BIG.DAT"},
            {}},
        DamagedDisc{"FileWhollyPastTheEnd",
                    [](HandDisc& d) {
                        // The entry stays in the tree although none of its bytes are there; its
                        // region must then read as empty.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot,
                                    rootWith({{"GONE.DAT;1", 4000000000u, 4000000000u, false}}));
                    },
                    "GONE.DAT runs past the disc's end: 0 of its 4000000000 bytes are on it",
                    {"GONE.DAT"},
                    {}},
        DamagedDisc{"RecordOverTheSectorsEnd",
                    [](HandDisc& d) {
                        // Seven records of 254 bytes bring the eighth near the
                        // sector's end, where its length byte cannot be true.
                        std::vector<Record> more;
                        for (char c = 'A'; c < 'H'; ++c)
                            more.push_back({std::string(219, c) + ";1", 21, 6, false});
                        // The two dot records, DATA and README.TXT take 34 + 34 + 38 + 46 = 152
                        // bytes and the seven long ones 1778, so this record starts at 1930. Only
                        // 118 bytes are left there, and a length of 255 would cross into the next
                        // sector.
                        more.push_back({"BAD.DAT;1", 21, 6, false, 255});
                        d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith(more));
                    },
                    "the root directory holds a damaged record; the rest of its sector is skipped",
                    {std::string(219, 'G')},
                    {"BAD.DAT"}},
        DamagedDisc{"NameLongerThanItsRecord",
                    [](HandDisc& d) {
                        // The 14-byte name needs a record of 48 bytes; one of 34 has room for a
                        // name of a single byte. TEXT comes first, so it is read before the fault.
                        d.directory(
                            HandDisc::kData, HandDisc::kRoot,
                            {{"TEXT", HandDisc::kText, 2048, true}, {"LONGNAME.DAT;1", 21, 6, false, 34}});
                    },
                    "DATA holds a damaged record",
                    {},
                    {"DATA/LONGNAME.DAT"}},
        DamagedDisc{"NameDotDot",
                    [](HandDisc& d) {
                        // Two full stops as an ordinary name, not the single byte 1 that marks the
                        // parent's record.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"..", 21, 6, false}}));
                    },
                    // Shown as "." once the dot of a name with no extension
                    // is left off: skipped all the same.
                    "which cannot be a file's name; skipped",
                    {},
                    {".."}},
        DamagedDisc{"NameWithASlash",
                    [](HandDisc& d) {
                        // "A" must be absent too: the slash may not turn one record into a
                        // directory with a file in it.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"A/B;1", 21, 6, false}}));
                    },
                    "the root directory lists \"A/B\"",
                    {},
                    {"A/B", "A"}},
        DamagedDisc{"NameWithANul",
                    [](HandDisc& d) {
                        // The length 5 is given because the constructor would otherwise stop at
                        // the NUL. Neither may the reader, which would then list a file "A".
                        d.directory(HandDisc::kData, HandDisc::kRoot,
                                    {{"TEXT", HandDisc::kText, 2048, true},
                                     {std::string("A\0B;1", 5), 21, 6, false}});
                    },
                    "DATA lists \"A\\x00B\"",
                    {},
                    {"DATA/A"}},
        DamagedDisc{"RockRidgeNameWithoutEnd",
                    [](HandDisc& d) {
                        // Sector 23 holds pieces of a name and sends the
                        // reader back to itself.
                        std::string area;
                        // Seven pieces with 250 bytes of name make entries of 255 bytes, 1785 in
                        // all; with the 28 of the "CE" entry the area takes 1813 bytes and fits
                        // the sector.
                        for (char c = 'a'; c < 'h'; ++c) area += namePiece(std::string(250, c));
                        // The length passed includes this entry's own 28 bytes, so the area it
                        // points to contains the entry itself and the chain never ends.
                        area += continuation(23, 0, static_cast<uint32_t>(area.size() + 28));
                        std::memcpy(d.sector(23), area.data(), area.size());
                        // The 7 bytes of "endless" and the first piece of 250 already make 257,
                        // over the limit of 255, so the name can be given up before the chain
                        // comes round again.
                        std::string endless =
                            namePiece("endless") + continuation(23, 0, static_cast<uint32_t>(area.size()));
                        // The "SP" entry on the root's own record turns Rock Ridge on; without it
                        // the record would simply be a file X. Its last byte is zero, hence the
                        // length of 7.
                        d.directory(HandDisc::kRoot, HandDisc::kRoot,
                                    rootWith({{"X", 21, 6, false, 0, endless}}),
                                    std::string("SP\7\1\xBE\xEF\0", 7));
                    },
                    "the root directory lists \"endless...\", a name longer than 255 bytes; skipped",
                    {},
                    {"X", "endless"},
                    24},
        DamagedDisc{
            "DeeperThanTheLimit",
            [](HandDisc& d) {
                // DEEP and a D in each directory below it, one level
                // more than is read.
                uint32_t first = 23;
                // DEEP, at depth 1, is sector 23, and each level below takes the next sector. The
                // loop writes depths 1 to 32 in sectors 23 to 54, each with a D that points to the
                // sector after it.
                d.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith({{"DEEP", first, 2048, true}}));
                for (uint32_t level = 1; level <= kMaxDiscDepth; ++level)
                    d.directory(first + level - 1, level == 1 ? HandDisc::kRoot : first + level - 2,
                                {{"D", first + level, 2048, true}});
                // Sector 55 is a sound, empty directory at depth 33, so the depth is the only
                // thing wrong with it. It also makes the disc 23 + 33 = 56 sectors long.
                d.directory(first + kMaxDiscDepth, first + kMaxDiscDepth - 1, {});
            },
            "not scanned, deeper than 32 levels: DEEP/D/D",
            {chain(kMaxDiscDepth)},
            {chain(kMaxDiscDepth + 1)},
            23 + kMaxDiscDepth + 1}),
    [](const testing::TestParamInfo<DamagedDisc>& info) { return info.param.title; });

// Counts the sectors read: the walker's work, bounded without a clock.
class CountingSectors final : public DiscSectors {
public:
    explicit CountingSectors(const std::vector<uint8_t>& bytes) : memory_(bytes.data(), bytes.size()) {}
    uint32_t sectorCount() const override { return memory_.sectorCount(); }
    uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const override {
        uint32_t got = memory_.readSectors(first, count, buffer);
        // Counts the sectors delivered, not those asked for, so a request running past the end
        // adds only what was there.
        read += got;
        return got;
    }
    // Mutable because readSectors is const in the interface and still has to count.
    mutable uint64_t read = 0;

private:
    MemorySectors memory_;
};

// Directories whose extents overlap, each one sector further on and each
// claiming to reach past the end: read one after another in full, they
// would read the disc's tail once for each, and a disc of a few hundred
// thousand sectors would take hours.
TEST(DiscTreeTest, ReadsEachSectorOfOverlappingDirectoriesOnce) {
    constexpr uint32_t kTail = 1000;
    HandDisc hand(23 + kTail);
    std::vector<Record> more;
    // The forty directories start at sectors 23 to 62. The size is the largest multiple of 2048
    // that fits in 32 bits, 2097151 sectors, so every one of them claims to run past the end.
    for (uint32_t i = 0; i < 40; ++i)
        more.push_back({std::string(1, 'D').append(std::to_string(i)), 23 + i, 0xFFFFF800u, true});
    hand.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith(more));
    CountingSectors sectors(hand.bytes());
    DiscTree tree = readDiscTree(sectors);
    // The bound is 2 * 1023 = 2046 sectors. Reading each of the forty to the disc's end would take
    // 1000 + 999 + ... + 961 = 39220.
    EXPECT_LE(sectors.read, 2u * sectors.sectorCount());
    EXPECT_EQ(treePaths(tree).count("DATA/TEXT/ITEM.DAT"), 1u);
    // An overlap costs a directory the sectors read before, not its place in the tree.
    EXPECT_EQ(treePaths(tree).count("D39"), 1u);
    EXPECT_NE(problemsOf(tree).find("D39 overlaps a directory read before"), std::string::npos)
        << problemsOf(tree);
}

// Rock Ridge keeps a tree deeper than ISO 9660's eight levels by moving
// its deep directories to "rr_moved" and leaving a link ("CL") where each
// belongs: the tree shows them there, as a mount does.
TEST(DiscTreeTest, RockRidgeDirectoriesMovedForDepthAreWhereTheyBelong) {
    test::TempDir scratch;
    const std::string deep = "a/b/c/d/e/f/g/h/i/j";
    std::filesystem::create_directories(scratch.file("tree/" + deep));
    test::writeBytes(scratch.file("tree/" + deep + "/deep.txt"), "ten levels down\n");
    const std::string iso = scratch.file("deep.iso");
    ASSERT_EQ(test::makeIsoImage(scratch.file("tree"), iso, IsoNames::RockRidge, "DEEP"), "");
    std::unique_ptr<DiscImage> disc = openOrFail(iso);
    ASSERT_NE(disc, nullptr);
    // Asked for by its path in the source, so a directory left under "rr_moved" would not be found
    // here.
    const DiscEntry* file = disc->find(deep + "/deep.txt");
    ASSERT_NE(file, nullptr) << problemsOf(disc->tree());
    EXPECT_EQ(readRegion(disc->region(*file)), "ten levels down\n");
    EXPECT_EQ(problemsOf(disc->tree()), "");
}

// A disc damaged all over has a fault in every record: the report lists a
// thousand and counts the rest, so a CD of such records cannot fill memory
// with lines.
TEST(DiscTreeTest, ListsAThousandFaultsAndCountsTheRest) {
    // 25 directories with 54 bad records each give 1350 faults, 350 more than are listed.
    constexpr uint32_t kDirectories = 25;
    HandDisc hand(23 + kDirectories);
    std::vector<Record> directories;
    for (uint32_t i = 0; i < kDirectories; ++i) {
        directories.push_back({std::string(1, 'D').append(std::to_string(i)), 23 + i, 2048, true});
        // A record named "A/B" takes 36 bytes, so 54 of them and the two dot records fill 2012 of
        // the 2048 bytes and leave zeros to end the sector.
        hand.directory(23 + i, HandDisc::kRoot, std::vector<Record>(54, Record{"A/B", 21, 6, false}));
    }
    hand.directory(HandDisc::kRoot, HandDisc::kRoot, rootWith(directories));
    MemorySectors sectors(hand.bytes().data(), hand.bytes().size());
    DiscTree tree = readDiscTree(sectors);
    // A thousand faults and the closing line that counts the others.
    ASSERT_EQ(tree.problems.size(), 1001u);
    EXPECT_NE(tree.problems[0].find("cannot be a file's name"), std::string::npos) << tree.problems[0];
    EXPECT_EQ(tree.problems.back(), "and " + std::to_string(kDirectories * 54 - 1000) +
                                        " more faults of the same disc, not listed");
    // Reaching the limit stops the listing of faults, not the reading of the tree.
    EXPECT_EQ(treePaths(tree).count("DATA/TEXT/ITEM.DAT"), 1u);
}

// The path of the file that lies last on a disc: the one a cut-off copy
// loses.
std::string lastFile(const DiscImage& disc) {
    std::string path;
    uint32_t sector = 0;
    for (const auto& [directory, entries] : disc.tree().directories) {
        for (const DiscEntry& entry : entries) {
            // Starting from sector 0, the first file met is always taken. Of files that begin in
            // the same sector, the later one in path order wins.
            if (entry.kind != DiscEntryKind::File || entry.firstSector < sector) continue;
            sector = entry.firstSector;
            path = directory.empty() ? entry.name : directory + "/" + entry.name;
        }
    }
    return path;
}

// Gives the new path back so that a case can return it directly. A length beyond the end copies
// the whole file.
std::string cutCopy(const std::string& from, const std::string& to, uint64_t bytes) {
    test::writeBytes(to, test::readBytes(from).substr(0, bytes));
    return to;
}

struct DamagedFile {
    const char* title;
    // Writes the damaged disc into the directory and gives the path to open.
    std::function<std::string(const std::string& dir)> make;
    // A distinctive part of the one problem line, as for the discs written by hand.
    const char* problem;
    bool cut = true;  // the last file is cut off
};

void PrintTo(const DamagedFile& row, std::ostream* out) { *out << row.title; }

class DamagedFileTest : public testing::TestWithParam<DamagedFile> {};

// A disc cut off, as a failed copy leaves it, or missing its primary
// descriptor: the one problem, every file read back as it was written, and
// of a file cut off what there is of it.
TEST_P(DamagedFileTest, ReportsTheFaultOnceAndReadsWhatIsThere) {
    const DamagedFile& row = GetParam();
    ASSERT_EQ(images().error, "");
    test::TempDir dir;
    std::unique_ptr<DiscImage> disc = openOrFail(row.make(dir.path()));
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->tree().problems.size(), 1u) << problemsOf(disc->tree());
    EXPECT_NE(disc->tree().problems[0].find(row.problem), std::string::npos) << disc->tree().problems[0];
    // Works on the damaged disc because the entry of a cut-off file is still listed with its
    // place. When nothing is cut the path is empty and matches none in the table, so every file
    // has to be whole.
    std::string cut = row.cut ? lastFile(*disc) : "";
    for (const auto& [path, source] : disc->tree().names == DiscNames::Plain ? kPlainPaths : kSourcePaths) {
        const DiscEntry* entry = disc->find(path);
        ASSERT_NE(entry, nullptr) << path;
        if (source.empty()) continue;
        const std::string& bytes = sourceFiles().at(source);
        std::string read = readRegion(disc->region(*entry));
        if (path == cut) {
            // The cut must fall inside the file: something is left, less than the whole, and what
            // is left is the file's beginning.
            EXPECT_FALSE(read.empty());
            EXPECT_LT(read.size(), bytes.size());
            EXPECT_TRUE(read == bytes.substr(0, read.size())) << path << " reads back different bytes";
        } else {
            EXPECT_TRUE(read == bytes) << path << " reads back different bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    testing::Values(
        DamagedFile{"ImageCutInsideTheLastFile",
                    [](const std::string& dir) {
                        std::unique_ptr<DiscImage> whole = openOrFail(images().path("plain.iso"));
                        // Keeps 3000 bytes of the last file, one sector and 952 bytes of the next,
                        // so that file has to be longer than this.
                        uint64_t cut =
                            static_cast<uint64_t>(whole->find(lastFile(*whole))->firstSector) * 2048 + 3000;
                        return cutCopy(images().path("plain.iso"), dir + "/cut.iso", cut);
                    },
                    "runs past the disc's end"},
        DamagedFile{"BinCutInsideTheLastFile",
                    [](const std::string& dir) {
                        std::unique_ptr<DiscImage> whole = openOrFail(images().path("plain.iso"));
                        // A raw sector takes 2352 bytes in the .bin, so the place found in the
                        // plain image, from which the .bin was made, is scaled by that. The 5000
                        // bytes kept are two raw sectors and 296 bytes, and two such sectors carry
                        // 4096 bytes of data.
                        uint64_t cut =
                            static_cast<uint64_t>(whole->find(lastFile(*whole))->firstSector) * 2352 + 5000;
                        cutCopy(images().path("mode1.bin"), dir + "/mode1.bin", cut);
                        // Only the .bin is cut; the cue sheet is written afresh beside it, since
                        // it names the .bin by its bare name.
                        test::writeBytes(dir + "/mode1.cue",
                                         test::cueSheet("mode1.bin", RawTrackMode::Mode1));
                        return dir + "/mode1.cue";
                    },
                    "runs past the disc's end"},
        DamagedFile{"NoPrimaryDescriptorButJoliet",
                    [](const std::string& dir) {
                        std::string bytes = test::readBytes(images().path("joliet.iso"));
                        // The first byte of sector 16 is the descriptor's type. The supplementary
                        // descriptor is left alone, so the tree is still read, under its Joliet
                        // names.
                        bytes[16 * 2048] = 3;  // a partition descriptor instead
                        test::writeBytes(dir + "/joliet.iso", bytes);
                        return dir + "/joliet.iso";
                    },
                    "the disc has no primary volume descriptor", false}),
    [](const testing::TestParamInfo<DamagedFile>& info) { return info.param.title; });

struct Refused {
    const char* title;
    // Runs inside the test, once its temporary directory exists, and returns the path to open. The
    // path need not exist: the last row only names one.
    std::function<std::string(const std::string& dir)> make;
    std::vector<const char*> refusal;  // distinctive parts of the one line
};

void PrintTo(const Refused& row, std::ostream* out) { *out << row.title; }

class RefusalTest : public testing::TestWithParam<Refused> {};

TEST_P(RefusalTest, SaysWhyTheFileIsNoDisc) {
    const Refused& row = GetParam();
    ASSERT_EQ(images().error, "");
    test::TempDir dir;
    std::string refusal;
    EXPECT_EQ(DiscImage::open(row.make(dir.path()), refusal), nullptr);
    for (const char* part : row.refusal) EXPECT_NE(refusal.find(part), std::string::npos) << refusal;
    // The refusal has to stay on one line, whatever the file was.
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
}

// Returns the path, so a row can write its file and name it in a single expression.
std::string written(const std::string& path, const std::string& bytes) {
    test::writeBytes(path, bytes);
    return path;
}

// A FIFO that nothing writes to: an open of it for reading would wait for
// good.
std::string fifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
    return path;
}

// A cue sheet at `path` whose FILE lines name each of `named`, quoted.
std::string cueNaming(const std::string& path, const std::vector<std::string>& named) {
    std::string sheet;
    for (const std::string& name : named) sheet += test::cueSheet(name, RawTrackMode::Mode1);
    return written(path, sheet);
}

const char kNotAFile[] = ", which is not a regular file or a block device";

// Shared by the rows whose file shows no sign of a disc: some text, nothing at all, and forty
// sectors of zeros, which are long enough to have a sector 16 but hold no descriptor there.
const std::vector<const char*> kNotADisc = {
    "is not a directory or a disc image",
    "if it is a disc image of another kind, mount it and pass the directory instead"};

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    testing::Values(
        Refused{"TextFile",
                [](const std::string& dir) { return written(dir + "/notes.txt", "not a disc\n"); },
                kNotADisc},
        Refused{"EmptyFile", [](const std::string& dir) { return written(dir + "/empty.iso", ""); },
                kNotADisc},
        Refused{
            "NoVolumeDescriptor",
            [](const std::string& dir) { return written(dir + "/blank.iso", std::string(40 * 2048, '\0')); },
            kNotADisc},
        Refused{"BinWithoutItsCue",
                [](const std::string& dir) {
                    return written(dir + "/lone.bin", test::readBytes(images().path("mode1.bin")));
                },
                {"holds raw CD sectors, but no cue sheet of the same name lies beside it: pass the .cue"}},
        Refused{"RawSectorsUnderAnotherName",
                [](const std::string& dir) {
                    return written(dir + "/disc.iso", test::readBytes(images().path("mode1.bin")));
                },
                {"holds raw CD sectors, but no cue sheet: pass the .cue that names it"}},
        Refused{"CueWithoutItsBin",
                [](const std::string& dir) {
                    return written(dir + "/gone.cue", test::cueSheet("gone.bin", RawTrackMode::Mode1));
                },
                {"is a cue sheet that cannot be read, or the .bin it names is missing"}},
        Refused{"CueOfNoFileSystem",
                [](const std::string& dir) {
                    return test::writeBinAndCue(std::string(40 * 2048, '\0'), RawTrackMode::Mode1, dir,
                                                "blank");
                },
                {"holds no ISO 9660 file system"}},
        // Each file the sheet names, by a name relative to the sheet's
        // directory, quoted or bare, or by its whole path, and the .bin of
        // the sheet's own name that libcdio reads, is checked without
        // opening it: a FIFO would stall the open for good.
        Refused{"CueNamingAFifo",
                [](const std::string& dir) {
                    written(dir + "/disc.bin", test::readBytes(images().path("mode1.bin")));
                    fifo(dir + "/track 2.bin");
                    return cueNaming(dir + "/disc.cue", {"disc.bin", "track 2.bin"});
                },
                {"is a cue sheet that names FILE \"track 2.bin\"", kNotAFile}},
        Refused{"CueNamingADirectoryByABareName",
                [](const std::string& dir) {
                    std::filesystem::create_directory(dir + "/tracks");
                    return written(dir + "/disc.cue", "FILE tracks BINARY\n  TRACK 01 MODE1/2352\n");
                },
                {"is a cue sheet that names FILE \"tracks\"", kNotAFile}},
        Refused{"CueBesideAFifoOfItsName",
                [](const std::string& dir) {
                    written(dir + "/track.bin", test::readBytes(images().path("mode1.bin")));
                    fifo(dir + "/disc.bin");
                    return cueNaming(dir + "/disc.cue", {"track.bin"});
                },
                {"is a cue sheet that takes its sectors from ", "/disc.bin", kNotAFile}},
        Refused{"BinBesideAFifoCue",
                [](const std::string& dir) {
                    fifo(dir + "/disc.cue");
                    return written(dir + "/disc.bin", test::readBytes(images().path("mode1.bin")));
                },
                {"holds raw CD sectors, but its cue sheet ", "/disc.cue is not a regular file"}},
        Refused{
            "BinWhoseCueNamesAFifoByItsWholePath",
            [](const std::string& dir) {
                cueNaming(dir + "/disc.cue", {fifo(dir + "/fifo")});
                return written(dir + "/disc.bin", test::readBytes(images().path("mode1.bin")));
            },
            {"holds raw CD sectors, but its cue sheet ", "/disc.cue names FILE \"/", "/fifo\"", kNotAFile}},
        Refused{"CueOverAMebibyte",
                [](const std::string& dir) {
                    written(dir + "/huge.bin", test::readBytes(images().path("mode1.bin")));
                    return written(dir + "/huge.cue", test::cueSheet("huge.bin", RawTrackMode::Mode1) +
                                                          std::string(1 << 20, '\n'));
                },
                {"is over 1 MiB, too large for a cue sheet"}},
        Refused{"NoSuchFile",
                [](const std::string& dir) { return dir + "/absent.iso"; },
                {"cannot be opened: No such file or directory"}}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.title; });

}  // namespace
}  // namespace morn
