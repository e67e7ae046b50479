/*
 * Takes shell sessions out of documentation and replays them, so that their real output can be
 * held against the printed one. Both extractors split the text into lines and feed each marked
 * block to a BlockReader, which adds a finished example to the document; malformed input is
 * collected as problems with line numbers, and extraction goes on. runExample then runs all steps
 * of an example in one bash process, so directory changes and variables carry over, and cuts the
 * combined output back into results by marker bytes.
 */
#include "doc_examples.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "run_program.h"
#include "temp_dir.h"

namespace morn::docs {

namespace {

constexpr std::string_view kPrompt = "$ ";
// Written by the shell after every command: a record separator, the status,
// and a record separator again. Nothing in the examples prints this byte.
constexpr char kStepEnd = '\x1e';

// The views point into the text, which must outlive them. A final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Collects the lines of one example block into commands and their output.
class BlockReader {
public:
    // Keeps a reference to the document, and the line of the opening mark for messages about the
    // whole block.
    BlockReader(DocumentExamples& document, int line) : document_(document) { example_.line = line; }

    void addLine(int line, const std::string& text) {
        if (startsWith(text, kPrompt)) {
            example_.steps.push_back({line, text.substr(kPrompt.size()), ""});
        } else if (example_.steps.empty()) {
            document_.problems.push_back("line " + std::to_string(line) +
                                         ": output before the first command");
        } else {
            // Puts back the newline that splitting removed: "$ echo hi" followed by "hi" expects
            // "hi\n".
            example_.steps.back().expectedOutput += text + "\n";
        }
    }

    // Must be the last call on a reader, since it moves the example away.
    void finish() {
        if (example_.steps.empty())
            document_.problems.push_back("line " + std::to_string(example_.line) +
                                         ": example without a command");
        else
            document_.examples.push_back(std::move(example_));
    }

private:
    DocumentExamples& document_;
    Example example_;
};

// Catches a command whose block mark is absent or misspelled and which would otherwise go untested
// without notice.
void reportStrayPrompt(DocumentExamples& document, int line, std::string_view text) {
    if (startsWith(text, kPrompt))
        document.problems.push_back("line " + std::to_string(line) + ": command outside an example");
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

DocumentExamples extractMarkdownExamples(std::string_view text) {
    DocumentExamples document;
    std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        int line = int(i) + 1;
        if (lines[i] != "```console") {
            reportStrayPrompt(document, line, lines[i]);
            continue;
        }
        BlockReader block(document, line);
        // Advances the outer index, which stops on the closing mark and is then stepped past it.
        // Without a closing mark the block runs to the end of the text, and its commands are kept
        // beside the problem.
        for (i++; i < lines.size() && lines[i] != "```"; i++)
            block.addLine(int(i) + 1, std::string(lines[i]));
        if (i == lines.size())
            document.problems.push_back("line " + std::to_string(line) + ": example never closed");
        block.finish();
    }
    return document;
}

DocumentExamples extractManualExamples(std::string_view text) {
    DocumentExamples document;
    std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); i++) {
        int line = int(i) + 1;
        if (lines[i] != ".EX") {
            reportStrayPrompt(document, line, lines[i]);
            continue;
        }
        BlockReader block(document, line);
        for (i++; i < lines.size() && lines[i] != ".EE"; i++) {
            std::string plain, unknown;
            // A leading dot or quote marks a roff control line, which is not printed as text. The
            // test looks at the raw line, so "\&.profile" passes and comes out as ".profile".
            if (startsWith(lines[i], ".") || startsWith(lines[i], "'"))
                document.problems.push_back("line " + std::to_string(i + 1) + ": request inside an example");
            else if (!unescapeRoff(lines[i], plain, unknown))
                document.problems.push_back("line " + std::to_string(i + 1) + ": unknown escape " + unknown);
            else
                block.addLine(int(i) + 1, plain);
        }
        if (i == lines.size())
            document.problems.push_back("line " + std::to_string(line) + ": example never closed");
        block.finish();
    }
    return document;
}

// On failure the text holds only what came before the unknown escape.
bool unescapeRoff(std::string_view line, std::string& text, std::string& unknown) {
    static const std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"\\-", "-"},   {"\\e", "\\"},   {"\\\\", "\\"}, {"\\&", ""},
        {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ti", "~"}, {"\\(ha", "^"},
    };
    text.clear();
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            text += line[i++];
            continue;
        }
        bool known = false;
        // No escape in the table is the start of another, so the order of entries does not matter.
        for (const auto& [escape, plain] : kEscapes) {
            if (startsWith(line.substr(i), escape)) {
                text += plain;
                i += escape.size();
                known = true;
                break;
            }
        }
        if (!known) {
            // Four characters are the length of the longest escape in the table, enough to
            // recognise the unknown one.
            unknown = std::string(line.substr(i, 4));
            return false;
        }
    }
    return true;
}

std::vector<StepResult> runExample(const Example& example, const std::string& workingDirectory,
                                   const std::string& programDirectory) {
    // Standard error joins standard output so that messages keep their place between the markers,
    // input is empty, and pipefail lets a failure early in a pipeline show in the status.
    std::string script = "exec 2>&1 </dev/null\nset -o pipefail\nexport LC_ALL=C.UTF-8\n";
    script += "export PATH=" + shellQuote(programDirectory) + ":\"$PATH\"\n";
    // Octal 036 is the byte kStepEnd; the two must stay equal. The shell expands $? before printf
    // runs, so it is still the status of the step: "echo hi" yields "hi\n", then 0 between two
    // markers.
    for (const ExampleStep& step : example.steps) script += step.command + "\nprintf '\\036%d\\036' \"$?\"\n";
    // The script lives outside the working directory, where a "ls" would show it.
    test::TempDir scriptDirectory;
    std::string scriptPath = scriptDirectory.file("example.sh");
    test::writeBytes(scriptPath, script);
    // A program that hangs fails its example instead of stalling the suite.
    test::ProgramRun run =
        test::runProgram("/usr/bin/timeout", {"120", "/bin/bash", scriptPath}, workingDirectory);

    std::vector<StepResult> results;
    std::string_view rest = run.out;
    for (;;) {
        size_t statusStart = rest.find(kStepEnd);
        // A step counts only when both of its markers are there.
        if (statusStart == std::string_view::npos) break;
        size_t statusEnd = rest.find(kStepEnd, statusStart + 1);
        if (statusEnd == std::string_view::npos) break;
        StepResult result;
        result.output = std::string(rest.substr(0, statusStart));
        result.status =
            std::atoi(std::string(rest.substr(statusStart + 1, statusEnd - statusStart - 1)).c_str());
        results.push_back(std::move(result));
        rest = rest.substr(statusEnd + 1);
    }
    // One result is added however many steps are left: if the second of four commands is "exit 3",
    // two results come back, so callers must compare the counts.
    if (results.size() < example.steps.size()) {
        // The shell ended inside this command: keep what it printed, with no status.
        StepResult unfinished;
        unfinished.output = std::string(rest) + run.err;
        results.push_back(std::move(unfinished));
    }
    return results;
}

}  // namespace morn::docs
