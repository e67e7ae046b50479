// The export: which directories and files a compound file turns into.
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "compound_file.h"
#include "compound_file_builder.h"
#include "export.h"
#include "file_io.h"
#include "names.h"
#include "temp_dir.h"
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
        return test::readTree(path("out"));
    }
    void exportOnly(const std::string& input, bool skipFirstByte = false) {
        std::filesystem::create_directories(path("out"));
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        exportCompoundFile({.inputPath = input,
                            .outputDir = path("out") + "/",
                            .skipFirstByte = skipFirstByte,
                            .messages = sink});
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
    EXPECT_EQ(test::readTree(root.string()).size(), tree.size() + 2)
        << "only out/ and t.cfb besides the export";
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
    EXPECT_EQ(exportInto(built(builder)), (Tree{{"t/", ""}, {"t/big", test::textOf(big)}, {"t/small", "s"}}));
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

namespace morn::box {

namespace {

class ExportSafetyTest : public ExportTest {};

// Links planted where the export puts a directory or a file are replaced, and
// nothing outside "out" changes; a hard link planted where a file goes is
// replaced as well, never written through.
TEST_F(ExportSafetyTest, PlantedLinksAreNotFollowed) {
    CfbBuilder builder;
    uint32_t docs = builder.add(u"Docs", kTypeStorage);
    builder.setChildren(0, {builder.addStream(u"\x05Summary", {'s'}), docs});
    builder.setChildren(docs, {builder.addStream(u"inner", {'i'})});
    const std::string input = built(builder);
    const Tree expected{{"t/", ""}, {"t/_Summary", "s"}, {"t/Docs/", ""}, {"t/Docs/inner", "i"}};
    struct Case {
        const char* what;
        std::vector<std::string> directories;  // made first, below "out"
        std::string link;                      // below "out"
        std::string target;                    // relative to the scratch directory
        bool hard;
    };
    const Case cases[] = {
        {"root directory links to a directory", {}, "t", "victim-dir", false},
        {"file links to a file", {"t"}, "t/_Summary", "victim", false},
        {"storage links to a directory", {"t"}, "t/Docs", "victim-dir", false},
        {"file inside a storage links to a file", {"t/Docs"}, "t/Docs/inner", "victim", false},
        {"dangling link where a storage goes", {"t"}, "t/Docs", "nowhere", false},
        {"hard link where a file goes", {"t/Docs"}, "t/Docs/inner", "victim", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("out"));
        std::filesystem::remove_all(path("victim-dir"));
        std::filesystem::create_directories(path("victim-dir"));
        std::filesystem::create_directories(path("out"));
        test::writeBytes(path("victim"), std::string("keep"));
        for (const std::string& directory : c.directories)
            std::filesystem::create_directories(path("out/" + directory));
        if (c.hard) {
            std::filesystem::create_hard_link(path(c.target), path("out/" + c.link));
        } else {
            std::filesystem::create_symlink(path(c.target), path("out/" + c.link));
        }
        EXPECT_EQ(exportInto(input), expected);
        EXPECT_EQ(test::readBytes(path("victim")), "keep");
        EXPECT_TRUE(std::filesystem::is_empty(path("victim-dir")));
        EXPECT_EQ(messages, "");
    }
}

// Names that clash: whatever a plain copy leaves under a name keeps it, and
// each element it would lose comes out under its name and "~2" (or the next
// number no other element of the directory has). A second export names alike.
TEST_F(ExportSafetyTest, ClashingNamesLoseNoStream) {
    struct Case {
        const char* what;
        bool skipFirstByte;
        void (*build)(CfbBuilder&);
        Tree expected;
    };
    const Case cases[] = {
        {"two streams become one name",
         false,
         [](CfbBuilder& b) {
             b.setChildren(0, {b.addStream(u"\x01Same", {'1'}), b.addStream(u"\x02Same", {'2'})});
         },
         {{"t/", ""}, {"t/_Same", "2"}, {"t/_Same~2", "1"}}},
        {"a suffix skips a name that a later stream has",
         false,
         [](CfbBuilder& b) {
             b.setChildren(0, {b.addStream(u"\x01Same", {'1'}), b.addStream(u"\x02Same", {'2'}),
                               b.addStream(u"_Same~2", {'3'})});
         },
         {{"t/", ""}, {"t/_Same", "2"}, {"t/_Same~2", "3"}, {"t/_Same~3", "1"}}},
        {"stream first, then a storage of its name",
         false,
         [](CfbBuilder& b) {
             uint32_t storage = b.add(u"_X", kTypeStorage);
             b.setChildren(0, {b.addStream(u"\x05X", {'s'}), storage});
             b.setChildren(storage, {b.addStream(u"in", {'i'})});
         },
         {{"t/", ""}, {"t/_X", "s"}, {"t/_X~2/", ""}, {"t/_X~2/in", "i"}}},
        {"storage first, then a stream of its name",
         false,
         [](CfbBuilder& b) {
             uint32_t storage = b.add(u"_X", kTypeStorage);
             b.setChildren(0, {storage, b.addStream(u"\x05X", {'s'})});
             b.setChildren(storage, {b.addStream(u"in", {'i'})});
         },
         {{"t/", ""}, {"t/_X/", ""}, {"t/_X/in", "i"}, {"t/_X~2", "s"}}},
        {"one-character names under -s",
         true,
         [](CfbBuilder& b) {
             b.setChildren(0,
                           {b.addStream(u"a", {'a'}), b.addStream(u"x~2", {'x'}), b.addStream(u"b", {'b'})});
         },
         {{"t/", ""}, {"t/~2", "x"}, {"t/~3", "a"}, {"t/~4", "b"}}},
        {"a storage with an empty name shares its parent's directory",
         false,
         [](CfbBuilder& b) {
             uint32_t unnamed = b.add(u"", kTypeStorage);
             b.setChildren(0, {b.addStream(u"s", {'1'}), unnamed});
             b.setChildren(unnamed, {b.addStream(u"s", {'2'}), b.addStream(u"only", {'o'})});
         },
         {{"t/", ""}, {"t/s", "2"}, {"t/s~2", "1"}, {"t/only", "o"}}},
        {"two storages of one directory name share it",
         false,
         [](CfbBuilder& b) {
             uint32_t slash = b.add(u"a/b", kTypeStorage), underscore = b.add(u"a_b", kTypeStorage);
             b.setChildren(0, {slash, underscore});
             b.setChildren(slash, {b.addStream(u"x", {'1'})});
             b.setChildren(underscore, {b.addStream(u"x", {'2'})});
         },
         {{"t/", ""}, {"t/a_b/", ""}, {"t/a_b/x", "2"}, {"t/a_b/x~2", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("out"));
        CfbBuilder builder;
        c.build(builder);
        const std::string input = built(builder);
        EXPECT_EQ(exportInto(input, c.skipFirstByte), c.expected);
        EXPECT_EQ(exportInto(input, c.skipFirstByte), c.expected) << "exported again";
        EXPECT_EQ(messages, "");
    }
}

// Whatever is not exported is named on one line each; everything else comes
// out, also the parent of an entry whose sibling link loops.
TEST_F(ExportSafetyTest, SkipsAreNamed) {
    CfbBuilder builder;
    uint32_t broken = builder.addStream(u"broken", patternBytes(6000, 1));
    uint32_t parent = builder.addStream(u"parent", {'p'});
    uint32_t looping = builder.addStream(u"looping", {'l'});
    uint32_t odd = builder.add(u"\x01odd\n", 7);
    uint32_t dir = builder.add(u"dir", kTypeStorage);
    uint32_t blocked = builder.add(u"blocked", kTypeStorage);
    builder.setChildren(0, {broken, parent, odd, dir, blocked, builder.addStream(u"taken", {'t'})});
    builder.entries[parent].left = looping;  // enumerated before its parent
    builder.entries[looping].left = parent;  // and back: a loop
    builder.setChildren(dir, {builder.addStream(u"fine", {'f'})});
    builder.entries[builder.entries[dir].child].right = 4000;
    builder.setChildren(blocked, {builder.addStream(u"inner", {'i'})});
    builder.fatOverrides[builder.entries[broken].startSector + 2] = builder.entries[broken].startSector;
    std::filesystem::create_directories(path("out/t/taken"));
    std::ofstream(path("out/t/blocked")) << "a file";
    EXPECT_EQ(exportInto(built(builder)), (Tree{{"t/", ""},
                                                {"t/looping", "l"},
                                                {"t/parent", "p"},
                                                {"t/dir/", ""},
                                                {"t/dir/fine", "f"},
                                                {"t/blocked", "a file"},
                                                {"t/taken/", ""}}));
    EXPECT_EQ(messages,
              "boxmorn: skipped OUT/t/broken: its sector chain is damaged\n"
              "boxmorn: skipped OUT/t/\\001odd\\012: neither a stream nor a storage\n"
              "boxmorn: skipped OUT/t/taken: Is a directory\n"
              "boxmorn: skipped OUT/t/dir/[entry 4000]: linked from its storage, but the directory ends "
              "before it\n"
              "boxmorn: skipped OUT/t/blocked: Not a directory (1 stream in it not exported)\n");
}

// A second export replaces each file by a new one: the old file, still
// reachable through another link, keeps its bytes, and no temporary file is
// left behind.
TEST_F(ExportSafetyTest, ReexportWritesNewFiles) {
    CfbBuilder builder;
    builder.setChildren(0, {builder.addStream(u"s", patternBytes(9000, 3))});
    const std::string input = built(builder);
    Tree first = exportInto(input);
    std::filesystem::create_hard_link(path("out/t/s"), path("old"));
    test::writeBytes(path("old"), std::string("changed"));
    EXPECT_EQ(exportInto(input), first);
    EXPECT_EQ(test::readBytes(path("old")), "changed");
}

}  // namespace

}  // namespace morn::box
