#pragma once

#include "lz_decoder.h"

namespace morn {

// The whole litmorn program; returns its exit status. The benchmark's
// baseline program passes a decode to use in place of the decoder's own.
int runLitmorn(int argc, char** argv, ItemDecode decodeInstead = nullptr);

}  // namespace morn
