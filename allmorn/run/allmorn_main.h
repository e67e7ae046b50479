// The allmorn program as main() runs it.
#pragma once

#include "rescue_run.h"

namespace morn::all {

// The whole allmorn program; returns its exit status.
int runAllmorn(int argc, char** argv);

}  // namespace morn::all
