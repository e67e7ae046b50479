// The allmorn program: scan SOURCE, export every archive found into OUTDIR,
// write the index and the report, and say how it went.
#include "allmorn_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "article_text.h"
#include "command_line.h"
#include "file_io.h"
#include "output_paths.h"
#include "output_tree.h"
#include "places.h"
#include "progress.h"
#include "rescue.h"
#include "standard_options.h"
#include "svg.h"
#include "thread_count.h"

namespace morn::all {

namespace {

constexpr const char* kProgramName = "allmorn";

// Each thread holds a decoder and its buffers; more threads than this
// cannot pay on any machine allmorn is for.
constexpr int kMaxThreads = 64;

int usageError(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, error.c_str(), kAllmornUsage);
    return 1;
}

RescueOutcome failure(const std::string& message) { return RescueOutcome{1, message, ""}; }

void addNotes(Rescue& rescue) {
    if (!rescue.svg) {
        rescue.report.notes.push_back("no SVG written: --no-svg was given");
    } else if (!svgAvailable()) {
        rescue.report.notes.push_back("no SVG written: allmorn was built without libemf2svg");
    }
    if (!rescue.html) rescue.report.notes.push_back("no HTML pages written: --no-html was given");
}

void writeIndex(Rescue& rescue) {
    sortByReading(rescue.articles);
    std::string page = indexPage(rescue.articles, rescue.pictures, rescue.storages);
    IoError failure;
    if (writeWholeFile(rescue.outputRoot, "index.html", page, failure)) {
        rescue.fileWritten("index.html", page.size());
    } else {
        rescue.report.failedToWrite("index.html", failure);
    }
    std::string style = styleSheet();
    if (writeWholeFile(rescue.outputRoot, kStyleSheetName, style, failure)) {
        rescue.fileWritten(kStyleSheetName, style.size());
    } else {
        rescue.report.failedToWrite(kStyleSheetName, failure);
    }
}

void exportArchives(Rescue& rescue, const ScanResult& scan) {
    const std::vector<std::string> outputPaths = settleOutputPaths(scan.archives);
    for (size_t i = 0; i < scan.archives.size(); i++) {
        if (rescue.report.stopped) break;
        const FoundArchive& archive = scan.archives[i];
        switch (archive.kind) {
            case ArchiveKind::Pictures:
                exportPictureArchive(rescue, archive, outputPaths[i]);
                break;
            case ArchiveKind::Items:
                exportItemArchive(rescue, archive, outputPaths[i]);
                break;
            case ArchiveKind::Compound:
                exportCompoundFile(rescue, archive, outputPaths[i]);
                break;
        }
    }
}

}  // namespace

RescueOutcome rescueDisc(const AllmornCommand& command, int terminal,
                         ProgressMeter::Clock::time_point start) {
    // Leftover temporary files of an interrupted run name the program.
    setStagingProgramName(kProgramName);
    Rescue rescue;
    rescue.threads = std::min(threadsFor(command.threads), kMaxThreads);
    rescue.html = command.html;
    rescue.svg = command.svg;
    rescue.report.source = command.source;
    if (!ArticleConverter().usable()) return failure("this system cannot convert from code page 932 (CP932)");

    FileDescriptor source(::open(command.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    rescue.sourceRoot = source.get();
    IoError error;
    if (rescue.sourceRoot < 0) {
        error.set("cannot open", command.source);
        return failure(error.message());
    }
    std::string refusal;
    if (!checkOutputOutsideSource(rescue.sourceRoot, command.outputDir, refusal)) return failure(refusal);
    FileDescriptor output(openOutputRoot(command.outputDir, error));
    rescue.outputRoot = output.get();
    if (rescue.outputRoot < 0) return failure(error.message());
    if (!checkSourceOutsideOutput(rescue.sourceRoot, rescue.outputRoot, refusal)) return failure(refusal);
    removeStaleTemporaries(rescue.outputRoot);
    // Nothing is scanned until it is sure that something can be written.
    StagedFile probe;
    if (!probe.create(rescue.outputRoot, "report.txt", error)) {
        return failure(IoError{error.errorNumber, "cannot write into", command.outputDir}.message());
    }
    probe.discard();

    // After a second on a terminal, a line tells how many items are done.
    // How many there are is known only once every archive has been opened,
    // so it shows no total. It is erased when the run ends, before the
    // message or the summary is printed.
    ProgressMeter progress(terminal, kProgramName, "items", 0, start);
    rescue.progress = &progress;
    ScanResult scan = scanSource(rescue.sourceRoot);
    rescue.report.problems = scan.problems;
    addNotes(rescue);
    exportArchives(rescue, scan);
    if (rescue.html && !rescue.report.stopped) writeIndex(rescue);

    std::string report = rescue.report.text();
    bool reportWritten = writeWholeFile(rescue.outputRoot, "report.txt", report, error);
    if (rescue.report.stopped) return failure("stopped: " + rescue.report.stopMessage);
    if (!reportWritten) return failure(error.message());
    RescueOutcome outcome;
    outcome.status = rescue.report.exitStatus();
    outcome.summary = std::to_string(rescue.report.filesWritten) + " files written into " +
                      command.outputDir + "; " +
                      std::to_string(rescue.report.failures.size() + rescue.report.problems.size()) +
                      " failed, see " + command.outputDir + "/report.txt";
    return outcome;
}

int runAllmorn(int argc, char** argv) {
    AllmornCommand command = parseAllmornCommand(argc, argv);
    switch (command.action) {
        case AllmornAction::Help:
            return printHelp(kProgramName, allmornHelp().c_str());
        case AllmornAction::Version:
            return printVersion(kProgramName);
        case AllmornAction::UsageError:
            return usageError(command.error);
        case AllmornAction::Run:
            break;
    }
    removeTemporariesOnInterrupt();
    // Standard output gets only the summary, after the line is erased.
    RescueOutcome outcome = rescueDisc(command, progressTerminal(false));
    if (outcome.status == 1) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, outcome.message.c_str());
    } else {
        std::printf("%s: %s\n", kProgramName, outcome.summary.c_str());
    }
    return outcome.status;
}

}  // namespace morn::all
