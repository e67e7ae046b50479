#pragma once

namespace morn {

// The whole pixmorn program; returns its exit status.
int runPixmorn(int argc, char** argv);

}  // namespace morn
