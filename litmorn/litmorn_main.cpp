#include "litmorn_main.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_line.h"
#include "item_archive.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "text_dictionary.h"
#include "text_output.h"

namespace morn {

namespace {

constexpr const char* kProgramName = "litmorn";

// Everything one run holds, reused from item to item.
struct Litmorn {
    ItemArchive archive;
    Decoder decoder;
    OutputBuffer console{1};
    TextOutput text{&console, 0};
};

int usage() {
    std::fprintf(stderr, "Usage: %s [-i <datPath>] [-e <EncyclopaediaPath>] [itemno]\n", kProgramName);
    return 1;
}

// The codec reports, the program prints: a report goes to standard error
// as it is.
void printReport(const char* message) { std::fputs(message, stderr); }

int fail(Litmorn& run, const char* operation) {
    run.console.flush();
    std::fprintf(stderr, "%s: %s() failed\n", kProgramName, operation);
    return 1;
}

// The item's line: its text, then the newline, whether or not its bit
// stream held out. A stream that ends early is not reported.
void printItem(Litmorn& run, int32_t decodedLength) {
    hufInitTree(run.decoder.tree);
    hufDecode(run.decoder, decodedLength, 0, 0);
    textEndItem(run.text);
}

int printOne(Litmorn& run, int32_t itemno) {
    int32_t decodedLength = itemSelect(run.archive, run.decoder.reader, itemno);
    if (decodedLength < 0) return fail(run, "itemSelect");
    printItem(run, decodedLength);
    return 0;
}

// Every item in order, until the first that cannot be selected. Once
// standard output has failed, the rest could only be lost, so the run stops.
int printAll(Litmorn& run) {
    for (int64_t n = 0; n <= INT32_MAX && !run.console.failed(); ++n) {
        int32_t decodedLength = itemSelect(run.archive, run.decoder.reader, static_cast<int32_t>(n));
        if (decodedLength < 0) break;
        printItem(run, decodedLength);
    }
    return 0;
}

}  // namespace

int runLitmorn(int argc, char** argv, ItemDecode decodeInstead) {
    LitmornCommand command = parseLitmornCommand(argc, argv);
    if (command.usageError) return usage();
    std::string dataPath = archiveFilePath(command.dataDir, "item.dat");
    std::string locationPath = archiveFilePath(command.locationDir, "itemloc.dat");

    auto run = std::make_unique<Litmorn>();
    run->decoder.settings = DecoderSettings{
        kTextWindow, textSink(run->text), nullptr, printReport, {}, decodeInstead,
    };
    if (itemOpen(run->archive, dataPath.c_str(), locationPath.c_str()) < 0) {
        std::fprintf(stderr, "%s: itemOpen() failed\n", kProgramName);
        return 1;
    }
    int status = command.itemno >= 0 ? printOne(*run, command.itemno) : printAll(*run);
    if (!run->console.flush()) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgramName,
                     std::strerror(run->console.errorNumber()));
        return 1;
    }
    return status;
}

}  // namespace morn
