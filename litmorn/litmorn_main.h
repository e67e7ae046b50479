#pragma once

namespace morn {

// The whole litmorn program; returns its exit status.
int runLitmorn(int argc, char** argv);

}  // namespace morn
