#include "command_line.h"

#include <climits>

#include "standard_options.h"
#include "thread_count.h"

namespace morn {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int32_t parseItemNumber(const char* text) {
    int64_t value = 0;
    for (; isDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

LitmornCommand parseLitmornCommand(int argc, char** argv) {
    LitmornCommand command;
    StandardOption standard = standardOption(argc, argv);
    command.help = standard == StandardOption::Help;
    command.version = standard == StandardOption::Version;
    if (standard != StandardOption::None) return command;
    bool haveItemno = false;
    for (int next = 1; next < argc; ++next) {
        const char* argument = argv[next];
        if (haveItemno) {
            command.usageError = true;
        } else if (argument[0] == '-' && (argument[1] == 'e' || argument[1] == 'i')) {
            if (next + 1 == argc) {
                command.usageError = true;
            } else {
                std::string& dir = argument[1] == 'e' ? command.locationDir : command.dataDir;
                dir = argv[++next];
            }
        } else if (argument[0] == '-' && argument[1] == 'j') {
            const char* number = argument[2] != '\0' ? argument + 2
                                 : next + 1 < argc   ? argv[++next]
                                                     : nullptr;
            std::string problem;  // the usage text says it all
            command.usageError = !parseThreadCount(number, command.threads, problem);
        } else if (isDigit(argument[0])) {
            command.itemno = parseItemNumber(argument);
            haveItemno = true;
        } else {
            command.usageError = true;
        }
        if (command.usageError) break;
    }
    return command;
}

std::string archiveFilePath(const std::string& dir, const char* fileName) {
    if (dir.empty()) return fileName;
    if (dir.back() == '/' || dir.back() == '\\') return dir + fileName;
    return dir + '/' + fileName;
}

}  // namespace morn
