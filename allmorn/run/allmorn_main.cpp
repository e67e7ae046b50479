// The allmorn program: its command line, one rescue (rescue_run.h), and
// what it says at the end.
#include "allmorn_main.h"

#include <cstdio>
#include <optional>

#include "output_tree.h"
#include "progress.h"
#include "rescue_run.h"
#include "standard_options.h"

namespace morn::all {

namespace {

constexpr const char* kProgramName = "allmorn";

}  // namespace

int runAllmorn(int argc, char** argv) {
    AllmornCommand command = parseAllmornCommand(argc, argv);
    if (std::optional<int> status = answerCommandAction(command.action, kAllmornTexts, command.error))
        return *status;
    // Ctrl-C stops the run between items: what is written stays listed and
    // reported, and the program then ends as the signal ends it. Until the
    // source is open, nothing is written and a signal simply ends it.
    // Standard output gets only the summary, after the line is erased.
    RescueOutcome outcome =
        rescueDisc(command, progressTerminal(false), ProgressMeter::Clock::now(), Interrupts::kStopCleanly);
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
