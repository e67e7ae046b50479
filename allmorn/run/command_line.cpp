// allmorn's command line; see command_line.h.
#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standard_options.h"
#include "thread_count.h"

namespace morn::all {

namespace {

// Turns an argument vector into one AllmornCommand, or into the same command marked as a usage
// error with its reason. The standard options are asked about first; then one pass over the
// arguments fills the fields and gathers operands, and the rules between options are checked once
// that pass is over. Refusals of the parser leave through usageError, which works on its own copy,
// so the caller gets the fields parsed so far along with the error.
AllmornCommand usageError(AllmornCommand command, std::string error) {
    command.action = CommandAction::UsageError;
    command.error = std::move(error);
    return command;
}

// `word` as zstd's level for the ZIM file: a number from 1 to 22, written
// plainly, or fast or small; false when it is none of these.
bool takeClusterLevel(const std::string& word, int& level) {
    if (word == "fast") {
        level = kFastestClusterLevel;
        return true;
    }
    // "small" is libzim's own level, 19, not the top of the range: 22 has to be asked for by
    // number.
    if (word == "small") {
        level = kLibzimClusterLevel;
        return true;
    }
    // This test must come before std::stoi, which throws on a word with no number and on one too
    // large for an int. Digits alone, at most two, leave neither case. A leading zero is refused,
    // so "0" and "07" fail here, as do "+3" and "022".
    if (word.empty() || word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos ||
        word[0] == '0')
        return false;
    const int number = std::stoi(word);
    // Two digits can still be too many: "23" passes the test of its form and is refused here.
    // `level` is set only on success, so a refused word leaves the caller's value as it was.
    if (number < kFastestClusterLevel || number > kSmallestClusterLevel) return false;
    level = number;
    return true;
}

}  // namespace

// The usage lines stand twice, alone and at the head of the help, so a new option has to be added
// to both. The last member is the exit status of a usage error.
const ProgramTexts kAllmornTexts{
    "allmorn",
    "Usage: allmorn [-j N] [--no-html] [--no-svg] [--lang ja|en] [--title TEXT]\n"
    "               [--gaiji FILE] [--replace]\n"
    "               [--zim FILE [--zim-title TEXT] [--zim-name NAME] [--zim-compression LEVEL]]\n"
    "               SOURCE OUTDIR\n",
    "Usage: allmorn [-j N] [--no-html] [--no-svg] [--lang ja|en] [--title TEXT]\n"
    "               [--gaiji FILE] [--replace]\n"
    "               [--zim FILE [--zim-title TEXT] [--zim-name NAME] [--zim-compression LEVEL]]\n"
    "               SOURCE OUTDIR\n"
    "Rescue a whole encyclopaedia disc: every picture archive, item archive and\n"
    "compound file found under SOURCE is exported into OUTDIR as ordinary files,\n"
    "with an HTML index and a report. SOURCE is a directory (a mounted disc or a\n"
    "copy), or the disc read in place: an ISO 9660 image, a .cue sheet with its\n"
    ".bin, or a CD-ROM drive such as /dev/sr0.\n"
    "\n"
    "  -j N       decode on N threads (0, the default: one per core)\n"
    "  --no-html  write no HTML pages\n"
    "  --no-svg   write no SVG beside the EMF pictures\n"
    "  --lang ja|en\n"
    "             the language of the pages' own words: Japanese (ja, the default)\n"
    "             or English (en); the report stays in English\n"
    "  --title TEXT\n"
    "             what names the encyclopaedia on the index and as the ZIM file's\n"
    "             title (else the disc's label, or the title of its first article)\n"
    "  --gaiji FILE\n"
    "             show the characters the disc's font lacked (gaiji) as FILE maps\n"
    "             their codes, one a line: \"E021 U+9DD7\", or the character itself\n"
    "  --replace  replace the rescue of another source in OUTDIR (else refused)\n"
    "  --zim FILE also write the whole rescue as one ZIM file for Kiwix, with\n"
    "             full-text search; with --no-html, the pages go there alone\n"
    "  --zim-title TEXT, --zim-name NAME\n"
    "             the ZIM file's title (as --title, which it stands for when that is not\n"
    "             given) and short name (else taken from SOURCE, or the disc's label)\n"
    "  --zim-compression LEVEL\n"
    "             zstd's level for the ZIM file: 1 to 22, fast (1) or small (19);\n"
    "             3 by default\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n",
    1,
};

AllmornCommand parseAllmornCommand(int argc, const char* const* argv) {
    AllmornCommand command;
    // When this answers anything but Run, the command goes back with its other fields at their
    // defaults, and the caller must look at `action` before using them.
    command.action = standardAction(argc, argv);
    if (command.action != CommandAction::Run) return command;
    std::vector<const char*> operands;
    bool optionsEnded = false;
    bool compressionGiven = false;
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        // A lone "-" is an operand, and so is an empty argument. The second character is read only
        // after the first proved to be a dash, so an empty string is never read past its end.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            operands.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--no-html") == 0) {
            command.html = false;
        } else if (std::strcmp(argument, "--no-svg") == 0) {
            command.svg = false;
        } else if (std::strcmp(argument, "--lang") == 0) {
            if (index + 1 >= argc) return usageError(command, "--lang needs a value");
            // The increment steps over the value, so the loop does not meet it again as an option
            // or operand.
            const std::string language = argv[++index];
            if (language == "ja") {
                command.language = Language::kJapanese;
            } else if (language == "en") {
                command.language = Language::kEnglish;
            } else {
                return usageError(command, "--lang takes ja or en");
            }
        } else if (std::strcmp(argument, "--title") == 0) {
            // The bound is tested first because the second half reads the next argument. An empty
            // title is refused, since an empty field means that none was given.
            if (index + 1 >= argc || argv[index + 1][0] == '\0')
                return usageError(command, "--title needs a value");
            command.title = argv[++index];
        } else if (std::strcmp(argument, "--replace") == 0) {
            command.replace = true;
        } else if (std::strcmp(argument, "--zim") == 0 || std::strcmp(argument, "--zim-title") == 0 ||
                   std::strcmp(argument, "--zim-name") == 0 || std::strcmp(argument, "--gaiji") == 0) {
            if (index + 1 >= argc) return usageError(command, std::string(argument) + " needs a value");
            // The last arm takes whatever the others did not name: an option added to the
            // condition above without an arm here would end up in zimName.
            std::string& value = std::strcmp(argument, "--zim") == 0         ? command.zimPath
                                 : std::strcmp(argument, "--zim-title") == 0 ? command.zimTitle
                                 : std::strcmp(argument, "--gaiji") == 0     ? command.gaijiTable
                                                                             : command.zimName;
            // The next argument is taken whatever it looks like: "--zim --replace" sets the path
            // to "--replace" and leaves `replace` false. When an option is repeated, the last
            // value stays.
            value = argv[++index];
            if (value.empty()) return usageError(command, std::string(argument) + " needs a value");
        } else if (std::strcmp(argument, "--zim-compression") == 0) {
            if (index + 1 >= argc) return usageError(command, "--zim-compression needs a value");
            if (!takeClusterLevel(argv[++index], command.zimCompression))
                return usageError(command, "--zim-compression takes a level from 1 to 22, fast or small");
            // The level alone cannot tell whether the option was given, because "--zim-compression
            // 3" names the default; the check after the loop needs this flag.
            compressionGiven = true;
        } else if (std::strncmp(argument, "-j", 2) == 0) {
            // This prefix test catches everything that begins with "-j": "-j4" hands on "4", and
            // "-j" an empty string. `index` goes along because the number may be the next
            // argument, which the loop must then skip.
            std::string problem;
            if (!takeThreadCount(argument + 2, argc, argv, index, command.threads, problem))
                return usageError(command, problem);
        } else {
            return usageError(command, std::string("unknown option ") + argument);
        }
    }
    if (operands.size() != 2) return usageError(command, "SOURCE and OUTDIR are needed");
    // Options may come in any order, so whether --zim was given is known only after the loop.
    if (command.zimPath.empty() && (!command.zimTitle.empty() || !command.zimName.empty()))
        return usageError(command, "--zim-title and --zim-name go with --zim");
    if (command.zimPath.empty() && compressionGiven)
        return usageError(command, "--zim-compression goes with --zim");
    command.source = operands[0];
    command.outputDir = operands[1];
    command.action = CommandAction::Run;
    return command;
}

}  // namespace morn::all
