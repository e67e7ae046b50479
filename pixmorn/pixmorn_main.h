// pixmorn: extracts the pictures of a picture archive, or one separately
// stored compressed picture.
#pragma once

namespace morn {

// The whole pixmorn program; returns its exit status.
int runPixmorn(int argc, char** argv);

}  // namespace morn
