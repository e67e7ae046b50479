#include "command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "standard_options.h"
#include "thread_count.h"

namespace morn {

PixmornCommand parsePixmornCommand(int argc, char** argv) {
    PixmornCommand command;
    switch (standardOption(argc, argv)) {
        case StandardOption::Help:
            command.mode = PixmornMode::Help;
            return command;
        case StandardOption::Version:
            command.mode = PixmornMode::Version;
            return command;
        case StandardOption::None:
            break;
    }
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        for (const char* letter = argv[next] + 1; *letter != '\0'; ++letter) {
            if (*letter == 'o') {
                if (letter[1] != '\0') {
                    command.outputDir = letter + 1;
                } else if (next + 1 < argc) {
                    command.outputDir = argv[++next];
                } else {
                    command.usageError = true;
                    return command;
                }
                break;
            }
            switch (*letter) {
                case 'j': {
                    // The number is the rest of the cluster, or the next argument.
                    const char* number = letter[1] != '\0' ? letter + 1
                                         : next + 1 < argc ? argv[++next]
                                                           : nullptr;
                    std::string problem;  // the usage text says it all
                    if (!parseThreadCount(number, command.threads, problem)) {
                        command.usageError = true;
                        return command;
                    }
                    letter = number + std::strlen(number) - 1;
                    break;
                }
                case 'v':
                    ++command.trace.verbosity;
                    break;
                case 'd':
                    command.trace.dumpEachSymbol = true;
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
    // File mode writes beside its input: a directory for it is a mistake.
    if (command.mode == PixmornMode::None || (command.mode == PixmornMode::File && command.outputDir)) {
        command.usageError = true;
    }
    return command;
}

bool parsePictureNumber(const char* text, int* number) {
    if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    long long value = std::strtoll(text, nullptr, 10);
    *number = value > INT_MAX ? INT_MAX : static_cast<int>(value);
    return true;
}

}  // namespace morn
