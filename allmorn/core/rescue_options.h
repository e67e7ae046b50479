// What the command line asks of a rescue, apart from what it finds.
#pragma once

namespace morn::all {

struct RescueOptions {
    int threads = 1;
    bool svg = true;  // an SVG copy beside every EMF picture
};

}  // namespace morn::all
