// The project's sample articles, Shift-JIS text with CR LF line ends and
// tags, through litmorn: each prints as one line that gives back the
// article byte for byte once its escaped CR LF pairs are undone. Nothing
// else in them needs escaping, so any other difference is a fault.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "litmorn_test_support.h"

namespace morn {
namespace {

namespace fs = std::filesystem;

std::string toShiftJis(const std::string& utf8) {
    iconv_t converter = ::iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "";
    std::string input = utf8;
    std::string output(input.size() * 2 + 16, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) return "";
    output.resize(output.size() - outLeft);
    return output;
}

// The articles as stored: Shift-JIS, each line ending CR LF.
std::vector<std::string> sampleArticles() {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(MORN_SAMPLE_ARTICLES)) {
        if (entry.path().extension() == ".txt") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<std::string> articles;
    for (const fs::path& source : sources) {
        std::string text;
        for (char c : test::readBytes(source.string())) {
            if (c == '\n') text += '\r';
            text += c;
        }
        articles.push_back(toShiftJis(text));
    }
    return articles;
}

std::vector<std::string> linesUnescaped(const std::string& printed) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = printed.substr(start, end - start);
        for (size_t at; (at = line.find("\\x0d\\x0a")) != std::string::npos;) line.replace(at, 8, "\r\n");
        lines.push_back(line);
    }
    return lines;
}

TEST(SampleArticles, PrintAsTheirOwnText) {
    std::vector<std::string> articles = sampleArticles();
    ASSERT_GE(articles.size(), 4u);
    std::vector<Bytes> items;
    for (const std::string& article : articles) {
        ASSERT_FALSE(article.empty()) << "an article that is not Shift-JIS";
        items.push_back(test::encodeText(article));
    }
    test::TempDir work;
    test::writeArchive(work.path(), items);
    test::ProgramRun run = test::runLitmorn(work.path(), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(linesUnescaped(run.out), articles);
}

TEST(SampleArticles, BundledArchiveHoldsThem) {
    fs::path bundled = fs::path(MORN_SAMPLE_ARTICLES).parent_path() / "items";
    if (!fs::exists(bundled / "itemloc.dat")) GTEST_SKIP() << "samples/items not built yet";
    std::string dir = bundled.string();
    test::ProgramRun run = test::runLitmorn(dir, {"-e", dir, "-i", dir});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(linesUnescaped(run.out), sampleArticles());
}

}  // namespace
}  // namespace morn
