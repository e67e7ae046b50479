#pragma once

#include <string>

#include "command_line.h"

namespace morn::all {

// How a rescue ended: its exit status, the message for standard error (on
// status 1) or the summary line for standard output.
struct RescueOutcome {
    int status = 1;
    std::string message;
    std::string summary;
};

// One rescue as the command line asks for it; prints nothing.
RescueOutcome rescueDisc(const AllmornCommand& command);

// The whole allmorn program; returns its exit status.
int runAllmorn(int argc, char** argv);

}  // namespace morn::all
