/*
 * Answers the help, version and usage-error actions and turns each into an exit status.
 * answerCommandAction() dispatches: help and version print to stdout and finish in endPrinting(),
 * which settles whether the output got through, while a usage error goes to standard error and
 * returns the program's own status.
 */
#include "standard_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io_error.h"

namespace morn {

namespace {

// The help and the version are output like any other: losing them is a failure.
int endPrinting(const char* programName) {
    // Text may still sit in stdio's buffer, so a full disk may show only at the flush; ferror adds
    // a failure of an earlier write that the flush alone need not report.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    IoError error{errno, "write error"};
    std::fprintf(stderr, "%s: %s\n", programName, error.message().c_str());
    return 1;
}

int printHelp(const ProgramTexts& program) {
    std::fputs(program.help, stdout);
    return endPrinting(program.name);
}

// "NAME (morn) VERSION", then the copyright and licence.
int printVersion(const ProgramTexts& program) {
    std::printf(
        "%s (morn) %s\n"
        "Copyright (C) 2026 morn developers\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY.\n",
        program.name, MORN_VERSION);
    return endPrinting(program.name);
}

}  // namespace

CommandAction standardAction(int argc, const char* const* argv) {
    // argc counts the program's name, so 2 means one argument: "prog --help x" has 3 and goes to
    // Run.
    if (argc != 2) return CommandAction::Run;
    if (std::strcmp(argv[1], "--help") == 0) return CommandAction::Help;
    if (std::strcmp(argv[1], "--version") == 0) return CommandAction::Version;
    return CommandAction::Run;
}

int printUsageError(const ProgramTexts& program, const std::string& problem) {
    // One write, as standard error is unbuffered.
    std::string text;
    if (!problem.empty()) text = std::string(program.name) + ": " + problem + "\n";
    text += program.usage;
    std::fwrite(text.data(), 1, text.size(), stderr);
    return program.usageErrorStatus;
}

std::optional<int> answerCommandAction(CommandAction action, const ProgramTexts& program,
                                       const std::string& problem) {
    switch (action) {
        case CommandAction::Help:
            return printHelp(program);
        case CommandAction::Version:
            return printVersion(program);
        case CommandAction::UsageError:
            return printUsageError(program, problem);
        case CommandAction::Run:
            break;
    }
    // Empty rather than 0, which is the status of help printed without error.
    return std::nullopt;
}

}  // namespace morn
