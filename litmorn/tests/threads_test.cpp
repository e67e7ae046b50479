// litmorn -j 4 against litmorn -j 1 on the same damaged archives: standard
// output, standard error and the exit status must all be the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "litmorn_test_support.h"

namespace morn {
namespace {

// An article of `n`: Shift-JIS pairs, tags and text, of a few sizes.
std::string articleText(int n) {
    // Two cycles set the size: n % 5 asks for 100, 800, 1500, 2200 or 2900 characters of text and
    // n % 7 adds the tail zero to six times, so n = 3 gives 2200 characters and three tails.
    std::string text = "<TITLE>\x93\xfa\x96\x7b</TITLE>\r\n<BODY>";
    text += test::unrepeatingText(static_cast<size_t>(100 + 700 * (n % 5)));
    // The pair 0xF0 0x40 and the lone 0xA6 both print as hex, so the escaping is exercised as well
    // as plain text.
    for (int repeat = 0; repeat < n % 7; ++repeat) text += "\x95\xb6\x89\xbb <BOLD>bold</BOLD> \xf0\x40\xa6";
    return text + "</BODY>\r\n";
}

// An item archive built record by record, with what a damaged one needs:
// records repeated, and bytes after the last whole record.
struct Archive {
    ItemArchiveWriter writer;
    // Offset and size of what went in through add and addAt, in order, kept so that repeatRecords
    // can write them again.
    std::vector<std::pair<uint32_t, uint32_t>> records;
    Bytes locationTail;
    void add(const Bytes& item) {
        // The offset is the data size before the item is appended, so a sound item starts right
        // behind the data already there.
        addAt(static_cast<uint32_t>(writer.dataBytes().size()), item.size(), item);
    }
    // Record and data are independent here: `size` may claim more than `item` holds, and without
    // an item only the record is written.
    void addAt(uint32_t offset, size_t size, const Bytes& item = {}) {
        writer.addRecord(offset, static_cast<uint32_t>(size));
        writer.addData(item);
        records.emplace_back(offset, static_cast<uint32_t>(size));
    }
    void addArticles(int first, int count) {
        for (int n = first; n < first + count; ++n) add(test::encodeText(articleText(n)));
    }
    // Records for the first `count` items again: items that can be read
    // whatever came before them.
    void repeatRecords(int count) {
        // `count` must not exceed records.size(), as the index is not checked. The copies go to
        // the writer alone and add no data.
        for (int n = 0; n < count; ++n)
            writer.addRecord(records[static_cast<size_t>(n)].first, records[static_cast<size_t>(n)].second);
    }
    uint32_t dataSize() const { return static_cast<uint32_t>(writer.dataBytes().size()); }
};

enum class Output { kCaptured, kFull, kClosedPipe };

struct Case {
    const char* name;
    std::function<void(Archive&)> build;
    Output output = Output::kCaptured;
};

// Builds the archive afresh in `dir` for each run, so `build` has to produce the same archive
// every time it is called.
test::ProgramRun runCase(const Case& c, const std::string& dir, const std::string& threads) {
    Archive archive;
    c.build(archive);
    if (!archive.writer.write(dir, archive.locationTail)) return {};
    std::vector<std::string> arguments = {"-j", threads};
    if (c.output == Output::kClosedPipe) return test::runProgramIntoClosedPipe(LITMORN_PATH, arguments, dir);
    return test::runLitmorn(dir, arguments, c.output == Output::kFull ? "/dev/full" : "");
}

TEST(LitmornThreads, DamagedArchivesEndAsOnOneThread) {
    Bytes good = test::encodeText(articleText(3));
    Bytes negative = good;
    negative[5] = 0x80;  // decoded length reads as negative
    Bytes longItem = test::encodeText(test::unrepeatingText(5000));
    // `count` must not exceed the item's size, or the end iterator would lie outside the item.
    auto firstBytes = [](const Bytes& item, size_t count) {
        return Bytes(item.begin(), item.begin() + count);
    };
    // Most builders put sound items on both sides of the damage, so the comparison also covers
    // what happens to the items after it.
    const Case cases[] = {
        {"sound archive", [](Archive& a) { a.addArticles(0, 30); }},
        {"negative decoded length in the middle",
         [&](Archive& a) {
             a.addArticles(0, 4);
             a.add(negative);
             a.addArticles(4, 4);
         }},
        {"item below the header size in the middle",
         [&](Archive& a) {
             a.addArticles(0, 3);
             a.add(firstBytes(good, 5));
             a.addArticles(3, 3);
         }},
        {"stream that ends early in the middle",
         [&](Archive& a) {
             a.addArticles(0, 3);
             // The record's size matches the 1500 bytes stored, so the read is complete and only
             // the compressed stream is short.
             a.add(firstBytes(longItem, 1500));
             a.addArticles(3, 3);
         }},
        {"offset past the data file",
         [&](Archive& a) {
             a.addArticles(0, 3);
             // Only a record is added, and offset plus size, 0x80000054, passes the largest signed
             // 32-bit value. The articles after it still follow the earlier data, since add goes
             // by the data size and not by the last record.
             a.addAt(0x7FFFFFF0, 100);
             a.addArticles(3, 3);
         }},
        {"short read in the middle closes the data file",
         [&](Archive& a) {
             a.addArticles(0, 5);
             // The last item of the file claims more than it holds and
             // needs it; the records after it point back at sound items.
             a.addAt(a.dataSize(), longItem.size(), firstBytes(longItem, 2000));
             // Repeating records adds no data, so the cut item stays last in the file. Adding
             // articles here would put bytes behind it, and its read would no longer come up
             // short.
             a.repeatRecords(3);
         }},
        {"item that claims more than the file holds but needs none of it",
         [&](Archive& a) {
             a.addArticles(0, 5);
             Bytes small = test::encodeText("short");
             // Here the whole stream is present and only the claimed size is too large, unlike the
             // cut stream in the case before.
             a.addAt(a.dataSize(), small.size() + 5000, small);
             a.repeatRecords(3);
         }},
        {"trailing part of a record",
         [](Archive& a) {
             a.addArticles(0, 5);
             a.locationTail = Bytes(7, 0);
         }},
        {"standard output full", [](Archive& a) { a.addArticles(0, 8); }, Output::kFull},
        {"standard output a closed pipe", [](Archive& a) { a.addArticles(0, 8); }, Output::kClosedPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run gets its own directory, so neither can see the other's files.
        test::TempDir one, four;
        test::ProgramRun expected = runCase(c, one.path(), "1");
        test::ProgramRun threaded = runCase(c, four.path(), "4");
        // The run on one thread is the reference: the cases check that both runs agree and do not
        // spell out the expected output themselves.
        EXPECT_EQ(threaded.status, expected.status);
        EXPECT_EQ(threaded.signal, expected.signal);
        EXPECT_EQ(threaded.err, expected.err);
        // Compared as a bool, so that a mismatch does not dump both whole outputs into the test
        // log.
        EXPECT_TRUE(threaded.out == expected.out);
    }
}

TEST(LitmornThreads, ThreadCountOption) {
    const std::string usage = "Usage: litmorn [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n";
    test::TempDir dir;
    Archive archive;
    archive.addArticles(0, 3);
    ASSERT_TRUE(archive.writer.write(dir.path()));
    // The output on one thread is what each accepted thread count must reproduce.
    const std::string all = test::runLitmorn(dir.path(), {"-j", "1"}).out;
    struct OptionCase {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // A thread count must be a number to its last character, so "2x" is refused, although an item
    // number such as "1abc" is accepted. In "-j -e ." the "-e" is taken as the count and fails,
    // and an option after the item number is a usage error.
    const OptionCase cases[] = {
        {{"-j", "0"}, 0, all, ""},
        {{"-j3"}, 0, all, ""},
        {{"-e", ".", "-j", "2", "-i", "."}, 0, all, ""},
        {{"-j"}, 1, "", usage},
        {{"-j", "x"}, 1, "", usage},
        {{"-j", "-e", "."}, 1, "", usage},
        {{"-j2x"}, 1, "", usage},
        {{"1", "-j", "2"}, 1, "", usage},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        test::ProgramRun run = test::runLitmorn(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.out == c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace morn
