// litmorn's command line: any number of "-e DIR" and "-i DIR" in any
// order, then at most one item number.
//
// An option is recognised by its first two characters alone ("-every" is
// "-e"), and its path is always the next argument, even one that begins
// with "-"; a later option of the same letter replaces an earlier path.
// The item number must begin with a decimal digit; its leading digits count
// ("12abc" is 12) and values past the int32 range become 2147483647.
// "-j N" (or "-jN") sets how many threads an all-items run decodes on; 0,
// the default, means one per core. A "-j" without a number, or with
// anything but digits, is a usage error, as is anything else, an option
// with no path after it, and anything after the item number. "--help" and
// "--version" count only as the one and only argument.
#pragma once

#include <cstdint>
#include <string>

#include "standard_options.h"

namespace morn {

struct LitmornCommand {
    CommandAction action = CommandAction::Run;
    std::string dataDir;      // from -i: where "item.dat" is
    std::string locationDir;  // from -e: where "itemloc.dat" is
    int32_t itemno = -1;      // -1: every item
    int threads = 0;          // from -j; 0: one per core
};

LitmornCommand parseLitmornCommand(int argc, const char* const* argv);

// litmorn's usage line and help; a usage error ends with status 1.
extern const ProgramTexts kLitmornTexts;

// dir + "/" + fileName; no separator when dir is empty (the current
// directory) or already ends in "/" or "\".
std::string archiveFilePath(const std::string& dir, const char* fileName);

}  // namespace morn
