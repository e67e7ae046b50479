// Runs every example of the README and the manual pages on a fresh copy of
// the bundled samples and compares what the commands print with what the
// document shows, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doc_examples.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using morn::docs::DocumentExamples;

namespace {

const fs::path kSourceDir = MORN_SOURCE_DIR;
const fs::path kProgramDir = MORN_PROGRAM_DIR;

bool isManualPage(const std::string& document) { return fs::path(document).extension() == ".1"; }

DocumentExamples readDocument(const std::string& document) {
    std::string text = morn::test::readBytes((kSourceDir / document).string());
    return isManualPage(document) ? morn::docs::extractManualExamples(text)
                                  : morn::docs::extractMarkdownExamples(text);
}

// A scratch directory holding what an example may touch: a copy of samples/
// and build/ with the three programs, as in a built source tree.
class Sandbox {
public:
    Sandbox() : root_(scratch_.path()) {
        fs::copy(kSourceDir / "samples", root_ / "samples", fs::copy_options::recursive);
        fs::create_directory(root_ / "build");
        for (const char* program : {"pixmorn", "litmorn", "boxmorn", "allmorn"})
            fs::create_symlink(kProgramDir / program, root_ / "build" / program);
    }
    std::string root() const { return root_.string(); }
    std::string programs() const { return (root_ / "build").string(); }

private:
    morn::test::TempDir scratch_;
    fs::path root_;
};

class DocumentTest : public testing::TestWithParam<std::string> {};

TEST_P(DocumentTest, EveryExampleRunsAsShown) {
    DocumentExamples document = readDocument(GetParam());
    for (const std::string& problem : document.problems) ADD_FAILURE() << GetParam() << ": " << problem;
    ASSERT_FALSE(document.examples.empty()) << GetParam() << " shows no example";

    for (const morn::docs::Example& example : document.examples) {
        Sandbox sandbox;
        std::vector<morn::docs::StepResult> results =
            morn::docs::runExample(example, sandbox.root(), sandbox.programs());
        for (size_t i = 0; i < example.steps.size(); i++) {
            const morn::docs::ExampleStep& step = example.steps[i];
            SCOPED_TRACE(GetParam() + ":" + std::to_string(step.line) + ": $ " + step.command);
            ASSERT_LT(i, results.size()) << "the shell ended before this command";
            EXPECT_EQ(results[i].output, step.expectedOutput);
            EXPECT_EQ(results[i].status, 0) << "an example that shows a failure ends with \"; echo $?\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentTest,
                         testing::Values("README.md", "man/pixmorn.1", "man/litmorn.1", "man/boxmorn.1",
                                         "man/allmorn.1"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

class ManualPageTest : public testing::TestWithParam<std::string> {};

// man formats the pages with groff; a warning there is a fault in the page
// (an unknown macro or escape) that a reader would see as garbled text.
TEST_P(ManualPageTest, FormatsWithoutWarnings) {
    if (!fs::exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    std::string page = (kSourceDir / "man" / GetParam()).string();
    morn::test::ProgramRun run =
        morn::test::runProgram("/usr/bin/groff", {"-man", "-k", "-ww", "-z", "-Tutf8", page});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// A control character in the source (a form feed where "\f" was meant) is
// no escape, so groff passes it without a warning and the reader sees the
// font's name in the text: "data~2R)".
TEST_P(ManualPageTest, HoldsNoControlCharacters) {
    const std::string page = morn::test::readBytes((kSourceDir / "man" / GetParam()).string());
    size_t line = 1;
    for (const char c : page) {
        if (c == '\n') {
            line++;
        } else {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                << "byte " << static_cast<int>(c) << " on line " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, ManualPageTest,
                         testing::Values("pixmorn.1", "litmorn.1", "boxmorn.1", "allmorn.1"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return fs::path(info.param).stem().string();
                         });

// The reader must not let a command slip through untested: each rule broken
// is a problem, and the escapes of a manual page come out as the shell needs.
TEST(ExampleExtraction, TakesBlocksApartAndReportsWhatItCannotRun) {
    DocumentExamples markdown = morn::docs::extractMarkdownExamples(
        "text\n```console\n$ a 1\nout 1\n\n$ b\n```\n$ stray\n```sh\n$ also stray\n```\n```console\nearly\n$ "
        "c\n");
    ASSERT_EQ(markdown.examples.size(), 2u);
    ASSERT_EQ(markdown.examples[0].steps.size(), 2u);
    EXPECT_EQ(markdown.examples[0].line, 2);
    EXPECT_EQ(markdown.examples[0].steps[0].command, "a 1");
    EXPECT_EQ(markdown.examples[0].steps[0].expectedOutput, "out 1\n\n");
    EXPECT_EQ(markdown.examples[0].steps[1].line, 6);
    EXPECT_EQ(markdown.examples[0].steps[1].expectedOutput, "");
    EXPECT_EQ(markdown.problems,
              (std::vector<std::string>{
                  "line 8: command outside an example", "line 10: command outside an example",
                  "line 13: output before the first command", "line 12: example never closed"}));

    DocumentExamples manual = morn::docs::extractManualExamples(
        ".PP\n.EX\n$ pixmorn \\-x; echo $?\n\\(aq\\ex0d\\(aq\n\\&\n.EE\n$ "
        "stray\n.EX\n\\fBbold\\fP\n.in\n.EE\n");
    ASSERT_EQ(manual.examples.size(), 1u);
    EXPECT_EQ(manual.examples[0].steps[0].command, "pixmorn -x; echo $?");
    EXPECT_EQ(manual.examples[0].steps[0].expectedOutput, "'\\x0d'\n\n");
    EXPECT_EQ(manual.problems,
              (std::vector<std::string>{"line 7: command outside an example", "line 9: unknown escape \\fBb",
                                        "line 10: request inside an example",
                                        "line 8: example without a command"}));
}

TEST(ExampleRun, SeparatesTheOutputOfEachCommandAndKeepsTheShellState) {
    morn::test::TempDir scratch;
    std::string directory = scratch.path();
    morn::docs::Example example;
    example.steps = {{1, "mkdir sub && cd sub", ""},
                     {2, "printf 'no newline'; echo err >&2", ""},
                     {3, "pwd | sed 's|.*/||'; false | cat", ""},
                     {4, "exit 3", ""},
                     {5, "echo never", ""}};
    std::vector<morn::docs::StepResult> results = morn::docs::runExample(example, directory, directory);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].output, "");
    EXPECT_EQ(results[1].output, "no newlineerr\n");
    EXPECT_EQ(results[2].output, "sub\n");
    EXPECT_EQ(results[2].status, 1);  // pipefail: a failure inside a pipeline counts
    EXPECT_EQ(results[3].status, -1);
}

}  // namespace
