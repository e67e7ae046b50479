// allmorn's command line: [-j N] [--no-html] [--no-svg] [--lang ja|en]
// [--title TEXT] [--gaiji FILE] [--replace] [--zim FILE [--zim-title TEXT]
// [--zim-name NAME] [--zim-compression LEVEL]] SOURCE OUTDIR, or --help or
// --version alone.
//
// -j takes its number as the next argument or joined ("-j4"); 0 means every
// core the process may use, which is also the default. Options may stand
// anywhere before "--"; after it everything is an operand.
#pragma once

#include <string>

#include "cluster_compression.h"
#include "rescue_options.h"
#include "standard_options.h"

namespace morn::all {

struct AllmornCommand {
    CommandAction action = CommandAction::UsageError;
    int threads = 0;  // 0: all cores
    bool html = true;
    bool svg = true;
    Language language = Language::kJapanese;  // of the pages' own words
    std::string title;                        // --title: what names the rescue; empty: the disc
    bool replace = false;    // an OUTDIR that holds another source's rescue is replaced, not refused
    std::string gaijiTable;  // empty: none (gaiji_table.h)
    std::string zimPath;     // empty: no ZIM file
    std::string zimTitle;
    std::string zimName;
    int zimCompression = kDefaultClusterLevel;  // zstd's level for the ZIM file's clusters
    std::string source;
    std::string outputDir;
    std::string error;  // what was wrong, for a usage error
};

AllmornCommand parseAllmornCommand(int argc, const char* const* argv);

// allmorn's usage lines and help. A usage error says what was wrong (the
// command's `error`) before the usage lines, and ends with status 1.
extern const ProgramTexts kAllmornTexts;

}  // namespace morn::all
