#pragma once

namespace morn::all {

// The whole allmorn program; returns its exit status.
int runAllmorn(int argc, char** argv);

}  // namespace morn::all
