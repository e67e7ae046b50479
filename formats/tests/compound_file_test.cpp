// The compound-file reader against files of known layout, and against damage.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "compound_file.h"
#include "compound_file_builder.h"
#include "file_io.h"
#include "temp_dir.h"

namespace morn {

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFE;

// Short contents as they are, longer ones by length and checksum, so that a
// failing comparison stays readable.
std::string describe(const std::string& bytes) {
    if (bytes.size() <= 16) return bytes;
    uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    return "#" + std::to_string(bytes.size()) + ":" + std::to_string(hash);
}
std::string describe(const std::vector<uint8_t>& bytes) {
    return describe(std::string(bytes.begin(), bytes.end()));
}

// The test names are ASCII; anything else shows as "?".
std::string ascii(const std::u16string& name) {
    std::string out;
    for (char16_t unit : name) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return out;
}

std::optional<std::string> readWhole(CompoundFile& file, const CfbElement& element, size_t chunk = 1000) {
    CfbStream stream;
    if (!cfbOpenStream(file, element, stream)) return std::nullopt;
    std::string bytes;
    std::vector<uint8_t> buffer(chunk);
    for (int64_t got; (got = cfbReadStream(file, stream, buffer.data(), chunk)) != 0;) {
        if (got < 0) return std::nullopt;
        bytes.append(buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

// "path=contents" per readable stream, "path!" per unreadable one, "path/" per
// storage, in enumeration order.
std::vector<std::string> walk(CompoundFile& file, uint32_t storageId = 0, const std::string& prefix = "") {
    std::vector<std::string> out;
    CfbEnumerator enumerator;
    if (!cfbEnumElements(file, storageId, enumerator)) return out;
    CfbElement element;
    while (cfbNextElement(enumerator, element)) {
        std::string path = prefix + ascii(element.name);
        uint32_t childId;
        if (cfbOpenStorage(file, element, childId)) {
            out.push_back(path + "/");
            for (auto& below : walk(file, childId, path + "/")) out.push_back(below);
        } else if (element.type == kTypeStream) {
            auto bytes = readWhole(file, element);
            out.push_back(bytes ? path + "=" + describe(*bytes) : path + "!");
        }
    }
    return out;
}

class CfbReaderTest : public testing::Test {
protected:
    // Writes `bytes` to a scratch file and keeps it open as `input_`.
    int openBytes(const std::vector<uint8_t>& bytes) {
        const std::string path = scratch_.file("t" + std::to_string(files_++) + ".cfb");
        test::writeBytes(path, bytes);
        input_ = openForReading(path.c_str());
        return input_.get();
    }
    bool openBuilt(CompoundFile& file, const std::vector<uint8_t>& bytes) {
        return cfbOpen(file, openBytes(bytes));
    }
    std::vector<std::string> walkBuilt(CfbBuilder& builder) {
        CompoundFile file;
        if (!openBuilt(file, builder.build())) return {"<no open>"};
        return walk(file);
    }
    test::TempDir scratch_;
    FileDescriptor input_;
    int files_ = 0;
};

// Both sector sizes, streams on both sides of the 4096-byte mini-stream
// cutoff, and reads in chunks that straddle sector edges.
TEST_F(CfbReaderTest, ReadsVersion3And4) {
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        CfbBuilder builder(version);
        auto mini = patternBytes(4095, 1), regular = patternBytes(9000, 2), exact = patternBytes(4096, 3);
        uint32_t a = builder.addStream(u"mini", mini);
        uint32_t sub = builder.add(u"sub", kTypeStorage);
        uint32_t b = builder.addStream(u"regular", regular);
        uint32_t c = builder.addStream(u"exact", exact);
        uint32_t empty = builder.addStream(u"empty", {});
        builder.setChildren(0, {a, sub, empty});
        builder.setChildren(sub, {b, c});
        EXPECT_EQ(walkBuilt(builder), (std::vector<std::string>{"mini=" + describe(mini), "sub/",
                                                                "sub/regular=" + describe(regular),
                                                                "sub/exact=" + describe(exact), "empty="}));
    }
}

// A chain laid out backwards, so that no two of its sectors are neighbours,
// reads like a consecutive one.
TEST_F(CfbReaderTest, ReadsScatteredChain) {
    CfbBuilder builder;
    auto bytes = patternBytes(9000, 6);
    uint32_t id = builder.addStream(u"s", bytes);
    std::reverse(builder.regularSectors.begin(), builder.regularSectors.end());
    const uint32_t last = static_cast<uint32_t>(builder.regularSectors.size() - 1);
    for (uint32_t sector = 1; sector <= last; sector++) builder.fat[sector] = sector - 1;
    builder.fat[0] = kEnd;
    builder.entries[id].startSector = last;
    builder.setChildren(0, {id});
    EXPECT_EQ(walkBuilt(builder), std::vector<std::string>{"s=" + describe(bytes)});
}

// Sibling trees are enumerated in order: left subtree, entry, right subtree.
TEST_F(CfbReaderTest, EnumeratesSiblingTreeInOrder) {
    CfbBuilder builder;
    uint32_t b = builder.addStream(u"B", {'b'});
    uint32_t a = builder.addStream(u"A", {'a'});
    uint32_t d = builder.addStream(u"D", {'d'});
    uint32_t c = builder.addStream(u"C", {'c'});
    builder.entries[0].child = c;
    builder.entries[c].left = a;
    builder.entries[a].right = b;
    builder.entries[c].right = d;
    EXPECT_EQ(walkBuilt(builder), (std::vector<std::string>{"A=a", "B=b", "C=c", "D=d"}));
}

// More than 109 FAT sectors: the rest are listed in DIFAT sectors.
TEST_F(CfbReaderTest, FollowsDifatSectors) {
    CfbBuilder builder;
    auto big = patternBytes(7600 * 1024, 4);
    builder.setChildren(0, {builder.addStream(u"big", big)});
    auto bytes = builder.build();
    ASSERT_GT(bytes[72] | bytes[73] << 8, 0) << "the file needs a DIFAT sector";
    CompoundFile file;
    ASSERT_TRUE(openBuilt(file, bytes));
    EXPECT_EQ(walk(file), std::vector<std::string>{"big=" + describe(big)});
}

// Version 4 sizes use all 64 bits; version 3 sizes only the low 32, whatever
// the high half holds.
TEST_F(CfbReaderTest, StreamSizeWidthFollowsVersion) {
    for (int version : {3, 4}) {
        CfbBuilder builder(version);
        uint32_t id = builder.addStream(u"s", {'x', 'y'});
        builder.entries[id].size |= static_cast<uint64_t>(0xDEAD) << 32;
        builder.setChildren(0, {id});
        EXPECT_EQ(walkBuilt(builder), std::vector<std::string>{version == 3 ? "s=xy" : "s!"}) << version;
    }
}

// Each kind of damage costs only the element that needs the damaged part: a
// broken directory link is passed over, and everything else still reached.
TEST_F(CfbReaderTest, DamageCostsOnlyTheDamagedElement) {
    struct Case {
        const char* what;
        void (*damage)(CfbBuilder&, uint32_t regular, uint32_t mini, uint32_t storage);
        std::vector<std::string> expected;
    };
    const std::string good = "good=" + describe(patternBytes(5, 9));
    const std::string regularBytes = "regular=" + describe(patternBytes(5000, 7));
    const std::string miniBytes = "mini=" + describe(patternBytes(200, 8));
    const Case cases[] = {
        {"FAT cycle",
         [](CfbBuilder& b, uint32_t r, uint32_t, uint32_t) {
             b.fatOverrides[b.entries[r].startSector + 1] = b.entries[r].startSector;
         },
         {"regular!", miniBytes, "dir/", "dir/" + good}},
        {"mini FAT cycle",
         [](CfbBuilder& b, uint32_t, uint32_t m, uint32_t) {
             b.miniFat[b.entries[m].startSector + 1] = b.entries[m].startSector;
         },
         {regularBytes, "mini!", "dir/", "dir/" + good}},
        {"start sector past the end",
         [](CfbBuilder& b, uint32_t r, uint32_t, uint32_t) { b.entries[r].startSector = 0x00FFFFFF; },
         {"regular!", miniBytes, "dir/", "dir/" + good}},
        {"chain ends early",
         [](CfbBuilder& b, uint32_t r, uint32_t, uint32_t) {
             b.fatOverrides[b.entries[r].startSector] = kEnd;
         },
         {"regular!", miniBytes, "dir/", "dir/" + good}},
        {"size larger than the file",
         [](CfbBuilder& b, uint32_t r, uint32_t, uint32_t) { b.entries[r].size = 0xFFFFF000; },
         {"regular!", miniBytes, "dir/", "dir/" + good}},
        {"sibling loop",
         [](CfbBuilder& b, uint32_t, uint32_t m, uint32_t) { b.entries[m].left = m; },
         {regularBytes, miniBytes, "dir/", "dir/" + good}},
        {"left child links back to its parent",
         [](CfbBuilder& b, uint32_t r, uint32_t m, uint32_t s) {
             b.entries[r].right = s;
             b.entries[s].left = m;
             b.entries[m].right = kNoEntry;
             b.entries[m].left = s;
         },
         {regularBytes, miniBytes, "dir/", "dir/" + good}},
        {"storage holds its own parent",
         [](CfbBuilder& b, uint32_t, uint32_t, uint32_t s) { b.entries[s].child = 0; },
         {regularBytes, miniBytes, "dir/"}},
        {"sibling id out of range",
         [](CfbBuilder& b, uint32_t, uint32_t m, uint32_t) { b.entries[m].right = 4000; },
         {regularBytes, miniBytes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfbBuilder builder;
        uint32_t regular = builder.addStream(u"regular", patternBytes(5000, 7));
        uint32_t mini = builder.addStream(u"mini", patternBytes(200, 8));
        uint32_t storage = builder.add(u"dir", kTypeStorage);
        builder.setChildren(0, {regular, mini, storage});
        builder.setChildren(storage, {builder.addStream(u"good", patternBytes(5, 9))});
        c.damage(builder, regular, mini, storage);
        EXPECT_EQ(walkBuilt(builder), c.expected);
    }
}

// Headers that describe no readable compound file are refused at open; a
// header that claims far more FAT than the file holds is not believed.
TEST_F(CfbReaderTest, HeaderChecks) {
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    const Case cases[] = {
        {"bad signature", 0, {0x00}, false},
        {"absurd sector shift", 30, {60, 0}, false},
        {"version 3 with 4096-byte sectors", 30, {12, 0}, false},
        {"FAT sector count of 2^32-1", 44, {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"directory start past the end", 48, {0x00, 0x00, 0x00, 0x10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfbBuilder builder;
        builder.setChildren(0, {builder.addStream(u"s", {'1'})});
        auto bytes = builder.build();
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.offset));
        CompoundFile file;
        ASSERT_EQ(openBuilt(file, bytes), c.opens);
        if (c.opens) {
            EXPECT_EQ(walk(file), std::vector<std::string>{"s=1"});
        }
    }
}

TEST_F(CfbReaderTest, RefusesWhatIsNoCompoundFile) {
    CompoundFile file;
    EXPECT_FALSE(cfbOpen(file, -1));
    FileDescriptor directory(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(cfbOpen(file, directory.get()));
    EXPECT_FALSE(openBuilt(file, {}));
    EXPECT_FALSE(openBuilt(file, patternBytes(100, 1)));
}

// A compound file lying inside a larger file is read where it lies, and
// never past the end of its region, even where the file goes on.
TEST_F(CfbReaderTest, ReadsARegionOfALargerFile) {
    CfbBuilder builder;
    auto near = patternBytes(300, 1), far = patternBytes(5000, 2);
    uint32_t a = builder.addStream(u"near", near);
    uint32_t b = builder.addStream(u"far", far);
    builder.setChildren(0, {a, b});
    std::vector<uint8_t> inner = builder.build();
    std::vector<uint8_t> outer = patternBytes(777, 3);
    outer.insert(outer.end(), inner.begin(), inner.end());
    const std::vector<uint8_t> tail = patternBytes(4096, 4);
    outer.insert(outer.end(), tail.begin(), tail.end());
    const int descriptor = openBytes(outer);

    CompoundFile file;
    ASSERT_TRUE(cfbOpen(file, FileRegion{descriptor, 777, inner.size()}));
    EXPECT_EQ(walk(file), (std::vector<std::string>{"near=" + describe(near), "far=" + describe(far)}));
    // The directory follows the streams' sectors: a region that ends with
    // the far stream holds no directory, though the file does.
    const uint64_t farEnd = builder.sectorOffset(builder.entries[b].startSector) + far.size();
    ASSERT_LT(farEnd, inner.size());
    EXPECT_FALSE(cfbOpen(file, FileRegion{descriptor, 777, farEnd}));
    EXPECT_FALSE(cfbOpen(file, FileRegion{descriptor, 776, inner.size()}));  // no signature there
}

// Storages nested far deeper than any stack would hold as recursion are
// enumerated without trouble.
TEST_F(CfbReaderTest, DeepNestingEnumerates) {
    CfbBuilder builder;
    uint32_t parent = 0;
    for (int level = 0; level < 20000; level++) {
        uint32_t child = builder.add(u"d", kTypeStorage);
        builder.setChildren(parent, {child});
        parent = child;
    }
    CompoundFile file;
    ASSERT_TRUE(openBuilt(file, builder.build()));
    uint32_t storage = 0;
    int depth = 0;
    for (CfbEnumerator enumerator; cfbEnumElements(file, storage, enumerator); depth++) {
        CfbElement element;
        if (!cfbNextElement(enumerator, element) || !cfbOpenStorage(file, element, storage)) break;
    }
    EXPECT_EQ(depth, 20000);
}

}  // namespace

}  // namespace morn
