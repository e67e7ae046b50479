#include "pixmorn_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "command_line.h"
#include "io_error.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "pict_dictionary.h"
#include "picture_run.h"
#include "progress.h"
#include "standard_options.h"
#include "thread_count.h"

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
    const char* outputDir = nullptr;  // -o, or null for the current directory
};

// The progress line leaves the screen before any message.
void eraseProgress(Pixmorn& run) {
    if (run.picture.progress != nullptr) run.picture.progress->erase();
}

int fail(Pixmorn& run, const char* operation) {
    eraseProgress(run);
    run.console.flush();
    // A disc that cannot be read, or a path missing on it, is said as such:
    // the name of the step would not tell which.
    if (!run.archive.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, run.archive.problem.c_str());
    } else {
        std::fprintf(stderr, "%s: %s() failed\n", kProgramName, operation);
    }
    return 1;
}

void reportWriteError(Pixmorn& run) {
    eraseProgress(run);
    run.console.flush();
    std::fprintf(stderr, "%s: %s\n", kProgramName, run.picture.writeError.message().c_str());
}

// Decodes the selected picture and closes it; false when the picture
// could not be written whole.
bool decodePicture(Pixmorn& run, int decodedLength) {
    if (decodeSelectedPicture(run.picture, decodedLength)) return true;
    reportWriteError(run);
    return false;
}

// An output directory that is missing or not writable is reported before
// anything is opened or written, not discovered at the first picture.
bool canWriteInto(Pixmorn& run, const char* dir) {
    struct stat status;
    IoError error;
    if (::stat(dir, &status) != 0) {
        error.set("cannot write into", dir);
    } else if (!S_ISDIR(status.st_mode)) {
        error = IoError{ENOTDIR, "cannot write into", dir};
    } else if (::access(dir, W_OK | X_OK) != 0) {
        error.set("cannot write into", dir);
    }
    if (!error.failed()) return true;
    run.console.flush();
    std::fprintf(stderr, "%s: %s\n", kProgramName, error.message().c_str());
    return false;
}

int runArchive(Pixmorn& run, const std::vector<const char*>& operands) {
    size_t next = 0;
    if (next == operands.size() || !dataSetPath(run.archive, operands[next++]))
        return printUsageError(kPixmornTexts);
    int pictno = -1;
    if (next < operands.size() && parsePictureNumber(operands[next], &pictno)) {
        ++next;
        if (run.picture.trace.verbosity >= 1) run.console.printf("pictno=%ld\n", static_cast<long>(pictno));
    }
    if (next < operands.size()) {
        run.console.flush();
        return printUsageError(kPixmornTexts);
    }
    if (run.outputDir != nullptr && !canWriteInto(run, run.outputDir)) return 1;
    if (!dataOpenPict(run.archive)) return fail(run, "dataOpenPict");

    if (pictno >= 0) {
        int decodedLength = dataSelectPict(run.archive, run.decoder.reader, pictno, run.console);
        if (decodedLength < 0) return fail(run, "dataSelectPict");
        return decodePicture(run, decodedLength) ? 0 : 1;
    }
    // The file names on standard output show progress when they reach the
    // terminal; otherwise, after a second, a progress line does.
    ProgressMeter progress(progressTerminal(true), kProgramName, "pictures", dataPictureCount(run.archive));
    run.picture.progress = &progress;
    PictureRunEnd end = extractAllPictures(run.picture, threadsFor(run.threads));
    if (end == PictureRunEnd::kWriteFailed) reportWriteError(run);
    run.picture.progress = nullptr;
    return end == PictureRunEnd::kWriteFailed ? 1 : 0;
}

int runFile(Pixmorn& run, const std::vector<const char*>& operands) {
    if (operands.size() != 1) return printUsageError(kPixmornTexts);
    int decodedLength = dataOpenFile(run.archive, run.decoder.reader, operands[0]);
    if (decodedLength < 0) return fail(run, "dataOpenFile");
    return decodePicture(run, decodedLength) ? 0 : 1;
}

}  // namespace

int runPixmorn(int argc, char** argv) {
    PixmornCommand command = parsePixmornCommand(argc, argv);
    if (std::optional<int> status = answerCommandAction(command.action, kPixmornTexts)) return *status;

    auto run = std::make_unique<Pixmorn>();
    run->picture.trace = command.trace;
    run->threads = command.threads;
    run->outputDir = command.outputDir;
    if (command.outputDir != nullptr) dataSetOutputDir(run->archive, command.outputDir);
    run->decoder.settings = DecoderSettings{kPictureWindow, pictureSink(run->archive), &run->console};
    int status = command.mode == PixmornMode::Archive ? runArchive(*run, command.operands)
                                                      : runFile(*run, command.operands);
    // The file names and the trace are output too: losing them is a failure.
    if (!flushStandardOutput(run->console, kProgramName)) return 1;
    return status;
}

}  // namespace morn
