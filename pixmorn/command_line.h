// pixmorn's command line: option clusters first ("-v", "-vv", "-vdp"...),
// then operands. The first argument that does not begin with "-" ends the
// options, so every later argument is an operand, "-" or not.
//
// "-j N" (or "-jN", also at the end of a cluster: "-vj 2") sets how many
// threads a whole-archive run decodes on; 0, the default, means one per
// core. A "-j" without a number, or with anything but digits, is a usage
// error.
#pragma once

#include <vector>

namespace morn {

enum class PixmornMode { None, Archive, File };

struct PixmornCommand {
    bool usageError = false;
    PixmornMode mode = PixmornMode::None;
    int verbosity = 0;
    int dumpEachSymbol = 0;
    int threads = 0;  // 0: one per core
    std::vector<const char*> operands;
};

PixmornCommand parsePixmornCommand(int argc, char** argv);

// A picture number operand: it must begin with a decimal digit; the leading
// digits count, and values past the int range become 2147483647.
bool parsePictureNumber(const char* text, int* number);

}  // namespace morn
