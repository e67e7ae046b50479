#include "command_line.h"

#include "item_pipeline.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace morn {

PixmornCommand parsePixmornCommand(int argc, char** argv) {
    PixmornCommand command;
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        for (const char* letter = argv[next] + 1; *letter != '\0'; ++letter) {
            switch (*letter) {
                case 'j': {
                    // The number is the rest of the cluster, or the next argument.
                    const char* number = letter[1] != '\0' ? letter + 1
                                         : next + 1 < argc ? argv[++next]
                                                           : nullptr;
                    if (!parseThreadCount(number, &command.threads)) {
                        command.usageError = true;
                        return command;
                    }
                    letter = number + std::strlen(number) - 1;
                    break;
                }
                case 'v':
                    ++command.verbosity;
                    break;
                case 'd':
                    command.dumpEachSymbol = 1;
                    break;
                case 'p':
                    command.mode = PixmornMode::Archive;
                    break;
                case 'f':
                    command.mode = PixmornMode::File;
                    break;
                default:
                    command.usageError = true;
                    return command;
            }
        }
    }
    for (; next < argc; ++next) command.operands.push_back(argv[next]);
    if (command.mode == PixmornMode::None) command.usageError = true;
    return command;
}

bool parsePictureNumber(const char* text, int* number) {
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    long long value = std::strtoll(text, nullptr, 10);
    *number = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    return true;
}

}  // namespace morn
