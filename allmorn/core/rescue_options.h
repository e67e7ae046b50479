// What the command line asks of a rescue, apart from what it finds.
#pragma once

#include "gaiji_table.h"

namespace morn::all {

// The language of the pages' own words (interface_labels.h, pages/); the
// report and the terminal speak English whatever it is.
enum class Language { kJapanese, kEnglish };

struct RescueOptions {
    int threads = 1;
    bool svg = true;  // an SVG copy beside every EMF picture
    Language language = Language::kJapanese;
    GaijiTable gaiji;  // the reader's text for the missing characters (--gaiji); empty without one
};

}  // namespace morn::all
