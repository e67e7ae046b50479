// The allmorn program: its command line, one rescue (rescue_run.h), and
// what it says at the end.
#include "allmorn_main.h"

#include <cstdio>

#include "output_tree.h"
#include "progress.h"
#include "rescue_run.h"
#include "standard_options.h"

namespace morn::all {

namespace {

constexpr const char* kProgramName = "allmorn";

int usageError(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, error.c_str(), kAllmornUsage);
    return 1;
}

}  // namespace

int runAllmorn(int argc, char** argv) {
    AllmornCommand command = parseAllmornCommand(argc, argv);
    switch (command.action) {
        case AllmornAction::Help:
            return printHelp(kProgramName, allmornHelp().c_str());
        case AllmornAction::Version:
            return printVersion(kProgramName);
        case AllmornAction::UsageError:
            return usageError(command.error);
        case AllmornAction::Run:
            break;
    }
    // Ctrl-C stops the run between items: what is written stays listed and
    // reported, and the program then ends as the signal ends it.
    stopCleanlyOnInterrupt();
    // Standard output gets only the summary, after the line is erased.
    RescueOutcome outcome = rescueDisc(command, progressTerminal(false));
    if (outcome.status == 1) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, outcome.message.c_str());
    } else {
        std::printf("%s: %s\n", kProgramName, outcome.summary.c_str());
    }
    std::fflush(nullptr);
    endAsInterrupted();
    return outcome.status;
}

}  // namespace morn::all
