// litmorn: prints the articles of an item archive, one escaped Shift-JIS
// line each.
#pragma once

namespace morn {

// The whole litmorn program; returns its exit status.
int runLitmorn(int argc, char** argv);

}  // namespace morn
