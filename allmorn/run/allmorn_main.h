#pragma once

#include <string>

#include "command_line.h"
#include "progress.h"

namespace morn::all {

// How a rescue ended: its exit status, the message for standard error (on
// status 1) or the summary line for standard output.
struct RescueOutcome {
    int status = 1;
    std::string message;
    std::string summary;
};

// One rescue as the command line asks for it. It prints nothing but the
// progress line (see progress.h) on `terminal`, none when that is -1, for a
// run taken to start at `start`.
RescueOutcome rescueDisc(const AllmornCommand& command, int terminal = -1,
                         ProgressMeter::Clock::time_point start = ProgressMeter::Clock::now());

// The whole allmorn program; returns its exit status.
int runAllmorn(int argc, char** argv);

}  // namespace morn::all
