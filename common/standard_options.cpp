#include "standard_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io_error.h"

namespace morn {

namespace {

// The help and the version are output like any other: losing them is a failure.
int endPrinting(const char* programName) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    IoError error{errno, "write error"};
    std::fprintf(stderr, "%s: %s\n", programName, error.message().c_str());
    return 1;
}

}  // namespace

StandardOption standardOption(int argc, const char* const* argv) {
    if (argc != 2) return StandardOption::None;
    if (std::strcmp(argv[1], "--help") == 0) return StandardOption::Help;
    if (std::strcmp(argv[1], "--version") == 0) return StandardOption::Version;
    return StandardOption::None;
}

int printHelp(const char* programName, const char* help) {
    std::fputs(help, stdout);
    return endPrinting(programName);
}

int printVersion(const char* programName) {
    std::printf(
        "%s (morn) %s\n"
        "Copyright (C) 2026 morn developers\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY.\n",
        programName, MORN_VERSION);
    return endPrinting(programName);
}

}  // namespace morn
