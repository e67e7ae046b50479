/*
 * Turns the argument list into one command in a single pass from left to right. Standard actions
 * are settled first and return with the other fields at their defaults; otherwise the loop fills
 * in directories, thread count and item number, and the first usage error ends it. Joining a
 * directory to a file name is a separate step that parsing does not use.
 */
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
        // Checking after each digit keeps value within 31 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however many digits follow: 2147483648 returns 2147483647
        // at its tenth digit.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

const ProgramTexts kLitmornTexts{
    "litmorn",
    "Usage: litmorn [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n",
    "Usage: litmorn [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n"
    "Print the articles of an item archive, one line of escaped Shift-JIS text each.\n"
    "\n"
    "  -i datPath            the directory that holds item.dat (default: the current one)\n"
    "  -e EncyclopaediaPath  the directory that holds itemloc.dat (default: the current one)\n"
    "  -j N                  decode all articles on N threads (0, the default: one per core)\n"
    "  itemno                only this article, counted from 0\n"
    "  --help                print this help and exit\n"
    "  --version             print the version and exit\n",
    1,
};

LitmornCommand parseLitmornCommand(int argc, const char* const* argv) {
    LitmornCommand command;
    command.action = standardAction(argc, argv);
    if (command.action != CommandAction::Run) return command;
    bool haveItemno = false;
    bool usageError = false;
    for (int next = 1; next < argc && !usageError; ++next) {
        const char* argument = argv[next];
        if (haveItemno) {
            usageError = true;
        } else if (argument[0] == '-' && (argument[1] == 'e' || argument[1] == 'i')) {
            if (next + 1 == argc) {
                usageError = true;
            } else {
                std::string& dir = argument[1] == 'e' ? command.locationDir : command.dataDir;
                // The increment steps over the path, so the loop never takes it for an option or
                // an item number.
                dir = argv[++next];
            }
        } else if (argument[0] == '-' && argument[1] == 'j') {
            std::string problem;  // the usage text says it all
            // argument + 2 is "4" for "-j4" and empty for a bare "-j".
            usageError = !takeThreadCount(argument + 2, argc, argv, next, command.threads, problem);
        } else if (isDigit(argument[0])) {
            command.itemno = parseItemNumber(argument);
            haveItemno = true;
        } else {
            usageError = true;
        }
    }
    if (usageError) command.action = CommandAction::UsageError;
    return command;
}

std::string archiveFilePath(const std::string& dir, const char* fileName) {
    // An empty dir has to return first, because back() is undefined on an empty string.
    if (dir.empty()) return fileName;
    if (dir.back() == '/' || dir.back() == '\\') return dir + fileName;
    return dir + '/' + fileName;
}

}  // namespace morn
