#include "pixmorn_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_line.h"
#include "item_pipeline.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "pict_dictionary.h"
#include "picture_run.h"

namespace morn {

namespace {

constexpr const char* kProgramName = "pixmorn";

// Everything one run holds: the archive with its output picture, the
// decoder, and standard output, all reused from picture to picture.
struct Pixmorn {
    PictArchive archive;
    Decoder decoder;
    OutputBuffer console{1};
    PictureRun picture{archive, decoder, console};
    int threads = 0;
};

int usage() {
    std::fprintf(stderr,
                 "Usage: %s [-v] [-d] -p pathname [pictno]\n"
                 "    or %s [-v] [-d] -f filename\n"
                 "    -v: verbose (-vv for double verbose)\n"
                 "    -d: dump tree each time\n",
                 kProgramName, kProgramName);
    return 1;
}

// The codec reports, the program prints: a report goes to standard error
// as it is.
void printReport(const char* message) { std::fputs(message, stderr); }

int fail(Pixmorn& run, const char* operation) {
    run.console.flush();
    std::fprintf(stderr, "%s: %s() failed\n", kProgramName, operation);
    return 1;
}

void reportWriteError(Pixmorn& run) {
    run.console.flush();
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgramName, run.archive.outputName.c_str(),
                 std::strerror(run.picture.writeError));
}

// Decodes the selected picture and closes it; false when the picture
// could not be written whole.
bool decodePicture(Pixmorn& run, int decodedLength) {
    if (decodeSelectedPicture(run.picture, decodedLength)) return true;
    reportWriteError(run);
    return false;
}

int runArchive(Pixmorn& run, const std::vector<const char*>& operands) {
    size_t next = 0;
    if (next == operands.size() || dataSetPath(run.archive, operands[next++]) < 0) return usage();
    int pictno = -1;
    if (next < operands.size() && parsePictureNumber(operands[next], &pictno)) {
        ++next;
        if (run.picture.verbosity >= 1) run.console.printf("pictno=%ld\n", static_cast<long>(pictno));
    }
    if (next < operands.size()) {
        run.console.flush();
        return usage();
    }
    if (dataOpenPict(run.archive) < 0) return fail(run, "dataOpenPict");

    if (pictno >= 0) {
        int decodedLength = dataSelectPict(run.archive, run.decoder.reader, pictno, run.console);
        if (decodedLength < 0) return fail(run, "dataSelectPict");
        return decodePicture(run, decodedLength) ? 0 : 1;
    }
    if (extractAllPictures(run.picture, threadsFor(run.threads)) == PictureRunEnd::kWriteFailed) {
        reportWriteError(run);
        return 1;
    }
    return 0;
}

int runFile(Pixmorn& run, const std::vector<const char*>& operands) {
    if (operands.size() != 1) return usage();
    int decodedLength = dataOpenFile(run.archive, run.decoder.reader, operands[0]);
    if (decodedLength < 0) return fail(run, "dataOpenFile");
    return decodePicture(run, decodedLength) ? 0 : 1;
}

}  // namespace

int runPixmorn(int argc, char** argv, ItemDecode decodeInstead) {
    PixmornCommand command = parsePixmornCommand(argc, argv);
    if (command.usageError) return usage();

    auto run = std::make_unique<Pixmorn>();
    run->picture.verbosity = command.verbosity;
    run->picture.dumpEachSymbol = command.dumpEachSymbol;
    run->threads = command.threads;
    run->decoder.settings = DecoderSettings{
        kPictureWindow, pictureSink(run->archive), &run->console, printReport, {}, decodeInstead,
    };
    int status = command.mode == PixmornMode::Archive ? runArchive(*run, command.operands)
                                                      : runFile(*run, command.operands);
    // The file names and the trace are output too: losing them is a failure.
    if (!run->console.flush()) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgramName,
                     std::strerror(run->console.errorNumber()));
        return 1;
    }
    return status;
}

}  // namespace morn
