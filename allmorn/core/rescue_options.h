// What the command line asks of a rescue, apart from what it finds.
#pragma once

namespace morn::all {

// The language of the pages' own words (interface_labels.h, pages/); the
// report and the terminal speak English whatever it is.
enum class Language { kJapanese, kEnglish };

struct RescueOptions {
    int threads = 1;
    bool svg = true;  // an SVG copy beside every EMF picture
    Language language = Language::kJapanese;
};

}  // namespace morn::all
