// The search box's files: every text from the disc stays inside its string
// literal whatever it holds, reads back as it was shown, and the keys are
// cut into sorted chunks that index.js points into.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "reading_order.h"
#include "search_index.h"

namespace morn::all {
namespace {

void appendUtf8(std::string& text, unsigned point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | point >> 6);
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | point >> 12);
        text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// A file read as JavaScript reads it, for the grammar these files use: its
// string literals, decoded, and what stands outside them.
struct ReadScript {
    std::vector<std::string> strings;
    std::string outside;  // the file with each literal taken out
    bool whole = true;    // every literal closed, every escape known
};

ReadScript readScript(const std::string& file) {
    ReadScript read;
    for (size_t at = 0; at < file.size(); ++at) {
        if (file[at] != '"') {
            read.outside += file[at];
            continue;
        }
        std::string text;
        for (++at; at < file.size() && file[at] != '"'; ++at) {
            if (file[at] == '\n' || file[at] == '\r') read.whole = false;  // a literal cannot span lines
            if (file[at] != '\\') {
                text += file[at];
                continue;
            }
            if (at + 5 >= file.size() || file[at + 1] != 'u') {
                read.whole = false;
                continue;
            }
            appendUtf8(text, static_cast<unsigned>(std::stoul(file.substr(at + 2, 4), nullptr, 16)));
            at += 5;
        }
        if (at >= file.size()) read.whole = false;
        read.strings.push_back(text);
    }
    return read;
}

struct LiteralCase {
    std::string text;
    std::string literal;
};

TEST(SearchIndex, AStringLiteralCannotBeEndedOrBroken) {
    const std::vector<LiteralCase> cases = {
        {"かき【柿】", "\"かき【柿】\""},
        {"</script><!--", R"("\u003c/script\u003e\u003c!--")"},
        {"\"quoted\" \\", R"("\u0022quoted\u0022 \u005c")"},
        {"行\u2028区\u2029\u00a0", "\"行\\u2028区\\u2029\u00a0\""},
        {std::string("\n\r\t\0\x7f", 5), R"("\u000a\u000d\u0009\u0000\u007f")"},
        {"\xef\xbb\xbf"
         "BOM",
         R"("\ufeffBOM")"},
        // Bytes that are not UTF-8, a surrogate's and an overlong form's too.
        {"a\xff\xc3", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xed\xa0\x80\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\U0001F600", "\"\U0001F600\""},
    };
    for (const LiteralCase& c : cases) {
        EXPECT_EQ(javaScriptString(c.text), c.literal) << c.text;
    }
}

TEST(SearchIndex, TheTitleShownLeavesOutTheReadingItEndsWith) {
    const std::vector<std::vector<std::string>> cases = {
        // title, reading, shown
        {"桜 (さくら)", "さくら", "桜"},
        {"桜（さくら）", "さくら", "桜"},
        {"桜\u3000(さくら)", "さくら", "桜"},
        {"桜(サクラ)", "さくら", "桜(サクラ)"},
        {"(さくら)", "さくら", "(さくら)"},
        {"桜(さくら)", "", "桜(さくら)"},
        {"桜(さくら)の花", "さくら", "桜(さくら)の花"},
    };
    for (const auto& c : cases) EXPECT_EQ(titleWithoutReading(c[0], c[1]), c[2]) << c[0];
}

// Hostile titles and readings come back from every file as they were
// shown, and nothing outside the literals is anything but the files' own
// grammar.
TEST(SearchIndex, TitlesFromTheDiscStayInsideTheirLiterals) {
    RescuedItemArchive archive{"DATA/\"<b>", "articles/DATA/\"<b>", {}};
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"</script><script>alert(1)</script>", ""},
        {"\");alert(1);(\"", "\\\"); x"},
        {"行\u2028末\u2029", "ぎょう"},
        {"tab\there\nline", "\xff"},
        {"\\", "\\u0022"},
    };
    for (size_t at = 0; at < hostile.size(); ++at)
        archive.articles.push_back({static_cast<uint32_t>(at), hostile[at].first, hostile[at].second, {}, 0});
    std::vector<SearchFile> files = searchIndexFiles({{&archive, "</script>"}});
    ASSERT_EQ(files.size(), 3u);  // index.js, one chunk of each kind
    EXPECT_EQ(files[0].path, "search/index.js");
    const std::regex indexGrammar(
        R"(mornSearch\.index\(\{books:\[\{name:,pages:\}\],p:\[(,)*\],s:\[(,)*\]\}\);\n)");
    const std::regex chunkGrammar(R"(mornSearch\.chunk\(,\d+,\[(,,\d+,\d+(,\n)?)*\]\);\n)");
    for (const SearchFile& file : files) {
        SCOPED_TRACE(file.path);
        EXPECT_EQ(file.bytes.find('<'), std::string::npos);
        EXPECT_EQ(file.bytes.find("\u2028"), std::string::npos);
        ReadScript read = readScript(file.bytes);
        EXPECT_TRUE(read.whole);
        EXPECT_TRUE(
            std::regex_match(read.outside, file.path == "search/index.js" ? indexGrammar : chunkGrammar))
            << read.outside;
    }
    ReadScript index = readScript(files[0].bytes);
    ASSERT_GE(index.strings.size(), 2u);
    EXPECT_EQ(index.strings[0], "</script>");
    EXPECT_EQ(index.strings[1], "articles/DATA/%22%3Cb%3E/");  // a URL, as the page's links are
    for (size_t chunk = 1; chunk < files.size(); ++chunk) {
        ReadScript read = readScript(files[chunk].bytes);
        ASSERT_FALSE(read.strings.empty());
        EXPECT_EQ(read.strings[0], chunk == 1 ? "p" : "s");  // the chunk's kind
        read.strings.erase(read.strings.begin());
        std::vector<std::string> titles;
        for (size_t at = 0; at + 1 < read.strings.size(); at += 2) titles.push_back(read.strings[at]);
        for (const auto& [title, reading] : hostile)
            EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
        EXPECT_NE(std::find(read.strings.begin(), read.strings.end(), "\\u0022"), read.strings.end());
        // The reading that is not UTF-8 is shown as the browser shows it.
        EXPECT_NE(std::find(read.strings.begin(), read.strings.end(), "\xEF\xBF\xBD"), read.strings.end());
    }
}

// `text` (UTF-8) read backwards, character by character.
std::string backwards(const std::string& text) {
    std::string reversed;
    for (size_t end = text.size(); end > 0;) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        reversed += text.substr(start, end - start);
        end = start;
    }
    return reversed;
}

// Every title and reading is a key, once when both fold alike; the keys are
// sorted into chunks of kKeysPerSearchChunk, and index.js holds the first
// key of each, forwards for the "p" chunks, backwards for the "s" chunks.
TEST(SearchIndex, KeysAreSortedIntoChunksThatTheIndexPointsInto) {
    RescuedItemArchive archive{"DATA", "articles/DATA", {}};
    std::vector<std::string> expected;
    const uint32_t kArticles = 600;
    for (uint32_t item = 0; item < kArticles; ++item) {
        const std::string number = std::to_string(1000 + (item * 7919) % kArticles);  // not in order
        archive.articles.push_back({item, "柿" + number, "かき" + number, {}, 0});
        expected.push_back("柿" + number);
        expected.push_back("かき" + number);
    }
    archive.articles.push_back({600, "カキ", "かき", {}, 0});  // one key: the two fold alike
    archive.articles.push_back({601, "", "", {}, 0});          // nothing to find it by
    archive.articles.push_back({602, "ｶﾞｯｺｳ", "", {}, 0});     // its title is its reading
    expected.push_back("かき");
    expected.push_back("がっこう");
    std::vector<SearchFile> files = searchIndexFiles({{&archive, "DATA"}});
    const size_t chunks = (expected.size() + kKeysPerSearchChunk - 1) / kKeysPerSearchChunk;
    ASSERT_EQ(chunks, 3u);
    ASSERT_EQ(files.size(), 1 + 2 * chunks);
    ReadScript index = readScript(files[0].bytes);
    ASSERT_EQ(index.strings.size(), 2 + 2 * chunks);
    for (const char kind : {'p', 's'}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> keys = expected;
        if (kind == 's') std::transform(keys.begin(), keys.end(), keys.begin(), backwards);
        std::sort(keys.begin(), keys.end());
        size_t key = 0;
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            const size_t first = 1 + (kind == 's' ? chunks : 0) + chunk;
            EXPECT_EQ(files[first].path, "search/" + std::string(1, kind) + std::to_string(chunk) + ".js");
            EXPECT_EQ(index.strings[1 + first], keys[key]);
            ReadScript read = readScript(files[first].bytes);
            ASSERT_FALSE(read.strings.empty());
            EXPECT_EQ(read.strings[0], std::string(1, kind));
            read.strings.erase(read.strings.begin());
            ASSERT_EQ(read.strings.size() % 2, 0u);
            EXPECT_EQ(read.strings.size() / 2, std::min(kKeysPerSearchChunk, keys.size() - key));
            // The record in each place is one that the key of that place
            // finds, by its title or its reading.
            for (size_t at = 0; at < read.strings.size(); at += 2, ++key) {
                std::vector<std::string> own;
                for (const std::string& text : {read.strings[at], read.strings[at + 1]}) {
                    if (text.empty()) continue;
                    own.push_back(kind == 's' ? backwards(foldForSearch(text)) : foldForSearch(text));
                }
                EXPECT_NE(std::find(own.begin(), own.end(), keys[key]), own.end()) << keys[key];
            }
        }
        EXPECT_EQ(key, keys.size());
    }
}

}  // namespace
}  // namespace morn::all
