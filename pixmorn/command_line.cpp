/*
 * Turns pixmorn's arguments into a PixmornCommand and reads picture numbers. The standard options
 * are looked at first, then clusters of option letters up to the first argument without a leading
 * dash, and the rest become operands. Errors are reported through the command's action, so a
 * caller must check that before using the other fields.
 */
#include "command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include "standard_options.h"
#include "thread_count.h"

namespace morn {

// Only the longer text names -o and -j, so the two texts do not list the same options.
const ProgramTexts kPixmornTexts{
    "pixmorn",
    "Usage: pixmorn [-v] [-d] -p pathname [pictno]\n"
    "    or pixmorn [-v] [-d] -f filename\n"
    "    -v: verbose (-vv for double verbose)\n"
    "    -d: dump tree each time\n",
    "Usage: pixmorn [-v] [-d] [-j N] [-o outdir] -p pathname [pictno]\n"
    "    or pixmorn [-v] [-d] -f filename\n"
    "Extract the JPEG and EMF pictures of a picture archive, or of one picture file.\n"
    "\n"
    "  -p pathname  archive mode: the directory that holds pict.idx and pict.dat\n"
    "  pictno       only this picture of the archive, counted from 0\n"
    "  -o outdir    write the archive's pictures into outdir, not the current directory\n"
    "  -j N         decode a whole archive on N threads (0, the default: one per core)\n"
    "  -f filename  file mode: decode one compressed picture into a file beside it\n"
    "  -v           trace every decoded symbol on standard output (-vv: also node swaps)\n"
    "  -d           dump the whole code tree after every decoded symbol\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n",
    1,
};

// -p and -f only set the mode; their path is an operand. "-vdp dir 7" gives verbosity 1, tree
// dumps, archive mode and the operands "dir" and "7".
PixmornCommand parsePixmornCommand(int argc, const char* const* argv) {
    PixmornCommand command;
    command.action = standardAction(argc, argv);
    if (command.action != CommandAction::Run) return command;
    int next = 1;
    // An empty argument ends the options and becomes an operand. A lone "-" is passed over as a
    // cluster without letters, while "--" fails on its second dash.
    for (; next < argc && argv[next][0] == '-'; ++next) {
        for (const char* letter = argv[next] + 1; *letter != '\0'; ++letter) {
            // "o" and "j" take the rest of the cluster, or else the next argument.
            if (*letter == 'o') {
                if (letter[1] != '\0') {
                    command.outputDir = letter + 1;
                } else if (next + 1 < argc) {
                    // Stepping `next` here keeps the outer loop from reading the value as an
                    // option. The value is taken even if it starts with a dash.
                    command.outputDir = argv[++next];
                } else {
                    command.action = CommandAction::UsageError;
                    return command;
                }
                // Leaves only the letter loop: what followed the "o" was its value, not more
                // options.
                break;
            }
            if (*letter == 'j') {
                std::string problem;  // the usage text says it all
                if (!takeThreadCount(letter + 1, argc, argv, next, command.threads, problem)) {
                    command.action = CommandAction::UsageError;
                    return command;
                }
                break;
            }
            switch (*letter) {
                case 'v':
                    // Counts across clusters, so "-vv" and "-v -v" both give 2.
                    ++command.trace.verbosity;
                    break;
                case 'd':
                    command.trace.dumpEachSymbol = true;
                    break;
                case 'p':
                    command.mode = PixmornMode::Archive;
                    break;
                case 'f':
                    // The last of -p and -f decides the mode.
                    command.mode = PixmornMode::File;
                    break;
                default:
                    command.action = CommandAction::UsageError;
                    return command;
            }
        }
    }
    // From the first operand on, arguments with a leading dash are operands too. Their number is
    // not checked here.
    for (; next < argc; ++next) command.operands.push_back(argv[next]);
    // File mode writes beside its input: a directory for it is a mistake.
    if (command.mode == PixmornMode::None || (command.mode == PixmornMode::File && command.outputDir)) {
        command.action = CommandAction::UsageError;
    }
    return command;
}

// Reads the leading digits and ignores what follows, so "12abc" gives 12. On failure `number` is
// left untouched.
bool parsePictureNumber(const char* text, int* number) {
    // strtoll would accept leading blanks and a sign; asking for a digit first refuses " 7", "+7",
    // "-7" and the empty string. The cast is needed because isdigit is undefined for negative char
    // values.
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // strtoll stops at LLONG_MAX on overflow, so a number too large for an int, however long, ends
    // up as INT_MAX instead of wrapping round to some other picture.
    long long value = std::strtoll(text, nullptr, 10);
    *number = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    return true;
}

}  // namespace morn
