/*
 * Turns boxmorn's arguments into a command in one pass, after the standard actions have had their
 * turn, and makes the output directory a prefix that names can be appended to.
 */
#include "command_line.h"

namespace morn::box {

const ProgramTexts kBoxmornTexts{
    "boxmorn",
    "Usage: boxmorn <filename> [-o <outdir>] [-s]\n",
    "Usage: boxmorn <filename> [-o <outdir>] [-s]\n"
    "Copy a compound file (OLE2 structured storage) into a directory tree named after it.\n"
    "\n"
    "  -o outdir  make the tree under outdir, not the current directory\n"
    "  -s         leave out the first character of every stream's file name\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n",
    kStatusFailure,
};

BoxmornCommand parseBoxmornCommand(int argc, const char* const* argv) {
    BoxmornCommand command;
    command.action = standardAction(argc, argv);
    if (command.action != CommandAction::Run) return command;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        // An empty argument also lands here and counts as the file name, while a lone "-" matches
        // no branch below and is dropped.
        if (argument[0] != '-') {
            if (command.fileNameCount++ == 0) command.inputPath = argument;
        } else if (argument[1] == 'o') {
            if (i + 1 == argc) {
                command.action = CommandAction::UsageError;
                return command;
            }
            // Stepping i here keeps the value from being parsed again as an option or file name.
            command.outputDir = argv[++i];
        } else if (argument[1] == 's') {
            command.skipFirstByte = true;
        }
    }
    if (command.fileNameCount == 0) command.action = CommandAction::UsageError;
    return command;
}

std::string outputPrefix(const std::string& outputDir) {
    // The empty test must come first, because back() on an empty string is undefined.
    if (outputDir.empty() || outputDir.back() == '/') return outputDir;
    return outputDir + "/";
}

}  // namespace morn::box
