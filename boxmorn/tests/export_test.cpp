// The export: which directories and files a compound file turns into.
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cfb.h"
#include "cfb_builder.h"
#include "export.h"
#include "file_io.h"
#include "names.h"
#include "test_support.h"

namespace morn::box {

namespace {

using Tree = std::map<std::string, std::string>;

class ExportTest : public ScratchDir {
protected:
    // Exports `input` into the scratch directory's "out" and lists what came
    // out; `messages` holds what the export said, "OUT" standing for "out".
    Tree exportInto(const std::string& input, bool skipFirstByte = false) {
        exportOnly(input, skipFirstByte);
        return listTree(path("out"));
    }
    void exportOnly(const std::string& input, bool skipFirstByte = false) {
        std::filesystem::create_directories(path("out"));
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        exportCompoundFile(input, path("out") + "/", skipFirstByte, sink);
        std::rewind(sink);
        messages.clear();
        for (int byte; (byte = std::fgetc(sink)) != EOF;) messages.push_back(static_cast<char>(byte));
        std::fclose(sink);
        for (size_t at; (at = messages.find(path("out"))) != std::string::npos;)
            messages.replace(at, path("out").size(), "OUT");
    }
    std::string messages;
    std::string built(CfbBuilder& builder, const std::string& name = "t.cfb") {
        return writeFile(name, builder.build());
    }
};

std::string seqLines(int last) {
    std::string text;
    for (int i = 1; i <= last; i++) text += std::to_string(i) + "\n";
    return text;
}

// The tree written by the independent writer: nested and empty storages,
// empty, mini-stream and regular streams, control-byte and Japanese names,
// and two names that both become "_Same": the later one has it, the earlier
// one comes out as "_Same~2".
TEST_F(ExportTest, ExportsIndependentWritersTree) {
    Tree tree = exportInto(fixturePath("tree.cfb"));
    EXPECT_EQ(tree.size(), 15u);
    EXPECT_EQ(tree["tree/"], "");
    EXPECT_EQ(tree["tree/a.txt"], "hello");
    EXPECT_EQ(tree["tree/_Info"], "info");
    EXPECT_EQ(tree["tree/_Same"], "second");
    EXPECT_EQ(tree["tree/_Same~2"], "first");
    EXPECT_EQ(tree.count("tree/empty/"), 1u);
    EXPECT_EQ(tree["tree/sub/big"], seqLines(3000));
    EXPECT_EQ(tree.count("tree/sub/zero"), 1u);
    EXPECT_EQ(tree["tree/sub/zero"], "");
    EXPECT_EQ(tree["tree/sub/edge4095"].size(), 4095u);
    EXPECT_EQ(tree["tree/sub/edge4096"].size(), 4096u);
    EXPECT_EQ(tree["tree/sub/deeper/y"], "y");
    EXPECT_EQ(tree["tree/日本/記事一覧"], "記事");
}

// -s drops each stream's first character, a whole UTF-8 sequence, and never
// touches directory names.
TEST_F(ExportTest, SkipFirstCharacterOfStreamNames) {
    Tree tree = exportInto(fixturePath("tree.cfb"), true);
    EXPECT_EQ(tree["tree/Info"], "info");
    EXPECT_EQ(tree["tree/Same"], "second");
    EXPECT_EQ(tree["tree/.txt"], "hello");
    EXPECT_EQ(tree["tree/sub/ig"], seqLines(3000));
    EXPECT_EQ(tree["tree/sub/deeper/"], "");
    EXPECT_EQ(tree["tree/sub/deeper/~2"], "y") << "a one-character name leaves an empty name";
    EXPECT_EQ(tree["tree/日本/事一覧"], "記事");
}

TEST(StreamFileNameTest, Rules) {
    struct Case {
        std::u16string name;
        bool skip;
        std::string expected;
    };
    const Case cases[] = {
        {u"\x05"
         u"Info",
         false, "_Info"},
        {u"\x05"
         u"Info",
         true, "Info"},
        {u"Contents", true, "ontents"},
        {u"a\x1f"
         u"b",
         false, "a_b"},
        {u"a/b", false, "a_b"},
        {u"..", false, "_.."},
        {u".", false, "_."},
        {u"x..", true, "_.."},
        {u"x", true, ""},
        {u"日本", true, "本"},
        {u"\xD83D\xDE00", false, "\xF0\x9F\x98\x80"},
        {u"a\xD800", false, "a\xEF\xBF\xBD"},
        {u"\xDC00"
         u"a",
         false,
         "\xEF\xBF\xBD"
         "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(streamFileName(c.name, c.skip), c.expected);
    EXPECT_EQ(storageDirectoryName(u"\x01"
                                   u"a/b"),
              "\x01"
              "a_b");
    EXPECT_EQ(storageDirectoryName(u".."), "_..");
}

TEST(RootDirectoryNameTest, Rules) {
    const std::pair<const char*, const char*> cases[] = {
        {"disc/index.cfb", "index"}, {"arc.old.cfb", "arc.old"}, {"README", "README"}, {".cfb", ""},
        {"x\\dir/sub.cfb", "sub"},   {"a\\b.cfb", "a\\b"},       {"...cfb", "_.."},    {"..cfb", "_."},
        {"/abs/x.y/z", "z"},
    };
    for (auto [input, expected] : cases) EXPECT_EQ(rootDirectoryName(input), expected) << input;
}

// Names that would climb out of the tree are kept inside it.
TEST_F(ExportTest, HostileNamesStayInside) {
    CfbBuilder builder;
    uint32_t up = builder.add(u"..", kTypeStorage);
    uint32_t slash = builder.add(u"a/b", kTypeStorage);
    uint32_t dot = builder.add(u".", kTypeStorage);
    builder.setChildren(0, {up, slash, dot, builder.addStream(u"../../escape", {'2'})});
    builder.setChildren(up, {builder.addStream(u"x", {'3'})});
    builder.setChildren(slash, {builder.addStream(u"y", {'4'}), builder.addStream(u"..", {'1'})});
    builder.setChildren(dot, {builder.addStream(u"z", {'5'})});
    Tree tree = exportInto(built(builder));
    EXPECT_EQ(tree, (Tree{{"t/", ""},
                          {"t/_../", ""},
                          {"t/_../x", "3"},
                          {"t/a_b/", ""},
                          {"t/a_b/y", "4"},
                          {"t/_./", ""},
                          {"t/_./z", "5"},
                          {"t/a_b/_..", "1"},
                          {"t/.._.._escape", "2"}}));
    EXPECT_EQ(listTree(root.string()).size(), tree.size() + 2) << "only out/ and t.cfb besides the export";
}

// An unreadable stream gets no file: a file of that name from before stays.
TEST_F(ExportTest, UnreadableStreamWritesNothing) {
    CfbBuilder builder;
    uint32_t broken = builder.addStream(u"broken", patternBytes(6000, 1));
    builder.setChildren(0, {broken, builder.addStream(u"fine", {'f'})});
    builder.fatOverrides[builder.entries[broken].startSector + 2] = builder.entries[broken].startSector;
    std::filesystem::create_directories(path("out/t"));
    std::ofstream(path("out/t/broken")) << "before";
    EXPECT_EQ(exportInto(built(builder)), (Tree{{"t/", ""}, {"t/broken", "before"}, {"t/fine", "f"}}));
}

// An empty root gives one empty directory; an empty root name puts the root's
// streams straight into the output directory.
TEST_F(ExportTest, RootDirectory) {
    CfbBuilder empty;
    EXPECT_EQ(exportInto(built(empty, "index.cfb")), (Tree{{"index/", ""}}));

    std::filesystem::remove_all(path("out"));
    CfbBuilder builder;
    builder.setChildren(0, {builder.addStream(u"s", {'1'})});
    EXPECT_EQ(exportInto(built(builder, ".cfb")), (Tree{{"s", "1"}}));
}

// Version 4 files export like version 3 ones, sizes in full.
TEST_F(ExportTest, Version4) {
    CfbBuilder builder(4);
    auto big = patternBytes(70000, 5);
    builder.setChildren(0, {builder.addStream(u"big", big), builder.addStream(u"small", {'s'})});
    EXPECT_EQ(exportInto(built(builder)), (Tree{{"t/", ""}, {"t/big", asString(big)}, {"t/small", "s"}}));
}

// A file where a storage's directory belongs, and an output that is written
// twice: the blocked subtree is skipped, the second run overwrites.
TEST_F(ExportTest, ExistingOutputIsUsedAsItStands) {
    CfbBuilder builder;
    uint32_t blocked = builder.add(u"blocked", kTypeStorage);
    builder.setChildren(0, {blocked, builder.addStream(u"s", {'1'})});
    builder.setChildren(blocked, {builder.addStream(u"inner", {'2'})});
    std::filesystem::create_directories(path("out/t"));
    std::ofstream(path("out/t/blocked")) << "file";
    std::ofstream(path("out/t/s")) << "old content";
    std::ofstream(path("out/t/other")) << "kept";
    Tree expected{{"t/", ""}, {"t/blocked", "file"}, {"t/s", "1"}, {"t/other", "kept"}};
    std::string input = built(builder);
    EXPECT_EQ(exportInto(input), expected);
    EXPECT_EQ(exportInto(input), expected);
}

// The first bytes of the file `name` in `directory`, read through descriptors
// where a path would be too long to name it.
std::string readIn(int directory, const char* name) {
    FileDescriptor file(openat(directory, name, O_RDONLY | O_NOFOLLOW));
    if (!file.isOpen()) return "<no file>";
    std::string bytes(64, '\0');
    bytes.resize(static_cast<size_t>(readFully(file.get(), reinterpret_cast<uint8_t*>(bytes.data()), 64)));
    return bytes;
}

// A chain of storages far deeper than a path can name exports its leaf; each
// level's sibling storage, which comes after the deep one, is written on the
// way back up.
TEST_F(ExportTest, DeepChainExportsItsLeaf) {
    constexpr int kLevels = 3000;
    const std::string name(31, 'd');
    CfbBuilder builder;
    uint32_t parent = 0;
    for (int level = 0; level < kLevels; level++) {
        uint32_t child = builder.add(std::u16string(31, u'd'), kTypeStorage);
        uint32_t sibling = builder.add(u"s", kTypeStorage);
        builder.setChildren(parent, {child, sibling});
        builder.setChildren(sibling, {builder.addStream(u"f", {static_cast<uint8_t>('0' + level % 10)})});
        parent = child;
    }
    builder.setChildren(parent, {builder.addStream(u"leaf", {'x'})});
    exportOnly(built(builder));
    EXPECT_EQ(messages, "");
    FileDescriptor level(open(path("out/t").c_str(), O_RDONLY | O_DIRECTORY));
    for (int depth = 0; depth < kLevels && level.isOpen(); depth++) {
        FileDescriptor sibling(openat(level.get(), "s", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        ASSERT_EQ(readIn(sibling.get(), "f"), std::string(1, static_cast<char>('0' + depth % 10))) << depth;
        level.reset(openat(level.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    }
    ASSERT_TRUE(level.isOpen());
    EXPECT_EQ(readIn(level.get(), "leaf"), "x");
}

// Whatever part of a file survives truncation, every file written holds
// exactly its stream's bytes: a stream is copied whole or not at all.
TEST_F(ExportTest, TruncatedFilesExportOnlyWholeStreams) {
    Tree whole = exportInto(fixturePath("tree.cfb"));
    std::ifstream in(fixturePath("tree.cfb"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t length = 0; length < bytes.size(); length += 509) {
        std::filesystem::remove_all(path("out"));
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        for (const auto& [name, contents] : exportInto(writeFile("tree.cfb", cut))) {
            ASSERT_EQ(whole.count(name), 1u) << name << " at length " << length;
            ASSERT_EQ(whole[name], contents) << name << " at length " << length;
        }
    }
}

}  // namespace

}  // namespace morn::box
