// Examples in the README and the manual pages, taken apart so that a test
// can run them.
//
// An example is a block of commands, each on a line that begins with "$ ",
// followed by the exact lines it prints (standard output and standard error
// together). In Markdown the block is a fenced block opened by "```console";
// in a manual page it lies between ".EX" and ".EE" and is written in roff, so
// its escapes are undone first. The commands of one block run in order in one
// shell, so a "cd" carries over to the next command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morn::docs {

struct ExampleStep {
    int line = 0;  // line of the command in the document, from 1
    std::string command;
    std::string expectedOutput;
};

struct Example {
    int line = 0;  // line where the block opens
    std::vector<ExampleStep> steps;
};

// What a document holds: its examples, and the lines that break the rules
// above (a "$ " line outside an example, output before the first command, an
// escape the reader does not know), each as "line N: what".
struct DocumentExamples {
    std::vector<Example> examples;
    std::vector<std::string> problems;
};

DocumentExamples extractMarkdownExamples(std::string_view text);
DocumentExamples extractManualExamples(std::string_view text);

// Undoes the roff escapes that example lines use: \- \e \\ \& \(aq \(dq \(ti
// \(ha. Returns false, with the offending escape in `unknown`, for any other.
bool unescapeRoff(std::string_view line, std::string& text, std::string& unknown);

struct StepResult {
    std::string output;
    int status = -1;
};

// Runs the example's commands in one bash (with pipefail) inside
// `workingDirectory`, with `programDirectory` first on PATH and the C.UTF-8
// locale. Returns one result per command that ran; fewer than the example
// has when the shell ended early.
std::vector<StepResult> runExample(const Example& example, const std::string& workingDirectory,
                                   const std::string& programDirectory);

}  // namespace morn::docs
