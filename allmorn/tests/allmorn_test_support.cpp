/*
 * Builds item archives, runs the programs under test and takes apart the text they leave. An
 * archive's two files are made in memory first and then written out, so both forms hold the same
 * bytes. SampleDiscTest shares one temporary directory and one run among a suite's tests, through
 * static pointers set before the first test and freed after the last.
 */
#include "allmorn_test_support.h"

#include <iconv.h>

#include <filesystem>
#include <stdexcept>

#include "byte_order.h"
#include "temp_dir.h"
#include "test_encoder.h"
#include "text_dictionary.h"

namespace fs = std::filesystem;

namespace morn::all::test {

const std::string kSourceDir = MORN_SOURCE_DIR;

morn::test::TempDir* SampleDiscTest::scratch_ = nullptr;
ProgramRun* SampleDiscTest::run_ = nullptr;

// scratch_ comes first because disc() and out() read it, and the disc must exist before the run.
void SampleDiscTest::SetUpTestSuite() {
    scratch_ = new morn::test::TempDir;
    makeSampleDisc(disc());
    run_ = new ProgramRun(runAllmorn({"-j", "1", disc(), out()}));
}

void SampleDiscTest::TearDownTestSuite() {
    delete run_;
    delete scratch_;
}

ProgramRun runAllmorn(const std::vector<std::string>& arguments) {
    return morn::test::runProgram(ALLMORN_PATH, arguments);
}

ProgramRun runTool(const char* program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory) {
    return morn::test::runProgram(program, arguments, workingDirectory);
}

ItemArchiveFiles itemArchiveFiles(const std::vector<std::string>& texts) {
    ItemArchiveFiles files;
    for (const std::string& text : texts) {
        EncodedItem item =
            encodeData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kTextWindow);
        // A record holds the item's offset and encoded length, both big-endian, then eight zero
        // bytes. It is filled before the item is appended, while the data's size is still the
        // item's offset: items of 10 and 7 encoded bytes give (0, 10) and (10, 7).
        uint8_t record[16] = {};
        writeBigEndian32(record, static_cast<uint32_t>(files.data.size()));
        writeBigEndian32(record + 4, static_cast<uint32_t>(item.bytes.size()));
        files.locations.append(reinterpret_cast<const char*>(record), 16);
        files.data.append(item.bytes.begin(), item.bytes.end());
    }
    return files;
}

void writeItemArchive(const std::string& dir, const std::vector<std::string>& texts) {
    ItemArchiveFiles files = itemArchiveFiles(texts);
    fs::create_directories(dir);
    morn::test::writeBytes(dir + "/itemloc.dat", files.locations);
    morn::test::writeBytes(dir + "/item.dat", files.data);
}

namespace {

std::string converted(const std::string& bytes, const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    // Three bytes for one is the most needed: a half-width katakana is one byte in CP932 and three
    // in UTF-8.
    std::string text(bytes.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = text.data();
    size_t outLeft = text.size();
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) throw std::runtime_error(std::string("not ") + from);
    text.resize(text.size() - outLeft);
    return text;
}

}  // namespace

std::string fromCp932(const std::string& bytes) { return converted(bytes, "UTF-8", "CP932"); }
std::string toCp932(const std::string& text) { return converted(text, "CP932", "UTF-8"); }

std::vector<std::string> between(const std::string& text, const std::string& before,
                                 const std::string& after) {
    std::vector<std::string> pieces;
    // The search resumes after the closing text, and an opening without a closing ends it: "[1][2"
    // gives only 1.
    for (size_t start = text.find(before); start != std::string::npos; start = text.find(before, start)) {
        start += before.size();
        size_t end = text.find(after, start);
        if (end == std::string::npos) break;
        pieces.push_back(text.substr(start, end - start));
        start = end + after.size();
    }
    return pieces;
}

std::string percentDecoded(const std::string& url) {
    std::string decoded;
    for (size_t at = 0; at < url.size(); ++at) {
        // A % with fewer than two characters after it is copied as it is.
        if (url[at] == '%' && at + 2 < url.size()) {
            decoded += static_cast<char>(std::stoi(url.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            decoded += url[at];
        }
    }
    return decoded;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // Searching on after the inserted text keeps a `to` that contains `from` from being replaced
    // again: a to aa turns aba into aabaa. `from` must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    // Only text ended by a newline counts: "a\n\nb" gives a and an empty line, without b.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace morn::all::test
