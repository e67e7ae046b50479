// Fixtures for allmorn's tests: the sample disc rescued once per suite,
// item archives made with the test encoder, runs of the programs, and the
// texts and links of what they wrote; with the sample disc and whole trees
// read back from tests/support.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "sample_disc.h"
#include "temp_dir.h"

namespace morn::all::test {

using morn::test::makeSampleDisc;
using morn::test::ProgramRun;
using morn::test::readTree;

extern const std::string kSourceDir;

// The disc of tools/make-sample-disc.sh, rescued on one thread (-j 1) into
// out() once for all the tests of the suite, which look at what that run
// wrote and printed.
class SampleDiscTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::string disc() { return scratch_->file("disc"); }
    static std::string out() { return scratch_->file("out"); }
    static std::string report() { return morn::test::readBytes(out() + "/report.txt"); }

    static morn::test::TempDir* scratch_;
    static ProgramRun* run_;
};

ProgramRun runAllmorn(const std::vector<std::string>& arguments);
ProgramRun runTool(const char* program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory = ".");

// "itemloc.dat" and "item.dat" in `dir` holding one item per text; and
// the two files' bytes, for a disc in memory.
void writeItemArchive(const std::string& dir, const std::vector<std::string>& texts);
struct ItemArchiveFiles {
    std::string locations;  // itemloc.dat
    std::string data;       // item.dat
};
ItemArchiveFiles itemArchiveFiles(const std::vector<std::string>& texts);

// Code page 932 to UTF-8 with iconv, for expected texts, and back, for
// the texts of an item archive.
std::string fromCp932(const std::string& bytes);
std::string toCp932(const std::string& text);

// Every piece of `text` between `before` and the next `after`, in order.
std::vector<std::string> between(const std::string& text, const std::string& before,
                                 const std::string& after);

// `url` with its percent escapes undone: the path a link leads to.
std::string percentDecoded(const std::string& url);

// `text` with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// The lines of litmorn's output.
std::vector<std::string> lines(const std::string& text);

}  // namespace morn::all::test
