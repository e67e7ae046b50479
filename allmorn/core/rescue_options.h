// What the command line asks of a rescue, apart from what it finds.
#pragma once

#include "gaiji_table.h"

namespace morn::all {

struct RescueOptions {
    int threads = 1;
    bool svg = true;  // an SVG copy beside every EMF picture
    GaijiTable gaiji;  // the reader's text for the missing characters (--gaiji); empty without one
};

}  // namespace morn::all
