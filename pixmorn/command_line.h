// pixmorn's command line: option clusters first ("-v", "-vv", "-vdp"...),
// then operands. The first argument that does not begin with "-" ends the
// options, so every later argument is an operand, "-" or not.
//
// "-j N" (or "-jN", also at the end of a cluster: "-vj 2") sets how many
// threads a whole-archive run decodes on; 0, the default, means one per
// core. A "-j" without a number, or with anything but digits, is a usage
// error. The letter "o" takes a directory: the rest of its cluster
// ("-oout"), or else the whole next argument ("-o out", "-vo out").
// "--help" and "--version" count only as the one and only argument.
#pragma once

#include <vector>

#include "lz_decoder.h"
#include "standard_options.h"

namespace morn {

enum class PixmornMode { None, Archive, File };

struct PixmornCommand {
    CommandAction action = CommandAction::Run;
    PixmornMode mode = PixmornMode::None;
    DecodeTrace trace;                // -v, -vv and -d
    int threads = 0;                  // 0: one per core
    const char* outputDir = nullptr;  // from -o; archive mode only
    std::vector<const char*> operands;
};

PixmornCommand parsePixmornCommand(int argc, const char* const* argv);

// pixmorn's usage lines and help; a usage error ends with status 1.
extern const ProgramTexts kPixmornTexts;

// A picture number operand: it must begin with a decimal digit; the leading
// digits count, and values past the int range become 2147483647.
bool parsePictureNumber(const char* text, int* number);

}  // namespace morn
