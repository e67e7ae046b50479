// The allmorn program: scan SOURCE, export every archive found into OUTDIR,
// write the index and the report, and say how it went.
#include "allmorn_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "article_text.h"
#include "command_line.h"
#include "file_io.h"
#include "index_pages.h"
#include "output_paths.h"
#include "output_tree.h"
#include "places.h"
#include "progress.h"
#include "rescue.h"
#include "standard_options.h"
#include "svg.h"
#include "thread_count.h"
#include "written_files.h"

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

// Puts every item archive's articles into reading order, writes their
// pages, then the index pages and the style sheet they share.
void writePages(Rescue& rescue) {
    std::vector<Encyclopaedia> encyclopaedias;
    for (const RescuedItemArchive& archive : rescue.itemArchives) {
        Encyclopaedia encyclopaedia{archive.directory.empty() ? "." : archive.directory, {}};
        encyclopaedia.entries.reserve(archive.articles.size());
        for (const RescuedArticle& article : archive.articles) {
            std::string path = joinPath(archive.outputPath, std::to_string(article.item));
            encyclopaedia.entries.push_back({article.title, article.reading, path + ".html", path});
        }
        sortIntoReadingOrder(encyclopaedia);
        encyclopaedias.push_back(std::move(encyclopaedia));
    }
    IndexPlan plan = planIndex(encyclopaedias, rescue.pictures, rescue.storages);
    std::unordered_map<std::string, std::string> labelOf;
    for (const IndexPage& page : plan.pages) labelOf.emplace(page.path, page.label);
    std::vector<ArticleOrder> orders(rescue.itemArchives.size());
    for (size_t archive = 0; archive < rescue.itemArchives.size(); ++archive) {
        // Each entry's page names its article: "<item>.html".
        std::unordered_map<std::string, size_t> byPage;
        const RescuedItemArchive& rescued = rescue.itemArchives[archive];
        for (size_t article = 0; article < rescued.articles.size(); ++article) {
            byPage.emplace(
                joinPath(rescued.outputPath, std::to_string(rescued.articles[article].item)) + ".html",
                article);
        }
        ArticleOrder& order = orders[archive];
        for (const IndexEntry& entry : encyclopaedias[archive].entries)
            order.sorted.push_back(byPage.at(entry.page));
        order.listedOn = plan.listedOn[archive];
        for (const std::string& path : order.listedOn) order.listedOnLabel.push_back(labelOf[path]);
    }
    writeArticlePages(rescue, orders);
    if (rescue.report.stopped || stopAsked(rescue)) return;
    IoError failure;
    for (const IndexPage& page : plan.pages) {
        FileDescriptor directory;
        int into = rescue.outputRoot;
        std::string name = page.path;
        size_t slash = page.path.rfind('/');
        if (slash != std::string::npos) {
            directory = openSubdirectory(rescue.outputRoot, page.path.substr(0, slash), failure);
            if (!directory.isOpen()) {
                rescue.report.failedToWrite(page.path, failure);
                continue;
            }
            into = directory.get();
            name = page.path.substr(slash + 1);
        }
        if (writeWholeFile(into, name, page.html, failure, Staging::kUnnamedWherePossible)) {
            rescue.fileWritten(page.path, page.html.size());
        } else {
            rescue.report.failedToWrite(page.path, failure);
        }
    }
    std::string style = styleSheet();
    if (writeWholeFile(rescue.outputRoot, kStyleSheetName, style, failure)) {
        rescue.fileWritten(kStyleSheetName, style.size());
    } else {
        rescue.report.failedToWrite(kStyleSheetName, failure);
    }
}

// What the earlier rescue in OUTDIR wrote and this one did not goes, once
// this one has run to its end; a run that stopped short keeps it all and
// lists both, so that the next run can finish the job.
void replaceEarlierRescue(Rescue& rescue, const std::vector<std::string>& earlier) {
    rescue.filesWritten.push_back("report.txt");
    std::vector<std::string> listed;
    if (rescue.report.stopped || rescue.report.interrupted) {
        listed = bothLists(earlier, rescue.filesWritten);
    } else {
        EarlierFilesRemoved removal = removeFilesNoLongerWritten(rescue.outputRoot, earlier,
                                                                 rescue.filesWritten, rescue.directoriesMade);
        rescue.report.earlierFilesRemoved = removal.removed;
        for (const std::string& failure : removal.failures)
            rescue.report.failed("cannot remove a file of the earlier rescue", failure);
        listed = bothLists(removal.kept, rescue.filesWritten);
    }
    IoError failure;
    if (!writeWrittenList(rescue.outputRoot, listed, failure))
        rescue.report.failedToWrite(kWrittenListName, failure);
}

void exportArchives(Rescue& rescue, const ScanResult& scan) {
    const std::vector<std::string> outputPaths = settleOutputPaths(scan.archives);
    for (size_t i = 0; i < scan.archives.size(); i++) {
        if (rescue.report.stopped || stopAsked(rescue)) break;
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

std::string plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool stopAsked(Rescue& rescue) {
    const int signalNumber = interruptionSignal();
    if (signalNumber != 0 && !rescue.report.interrupted) {
        rescue.report.interrupted = true;
        rescue.report.interruptedBy = ::strsignal(signalNumber);
    }
    return signalNumber != 0;
}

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
    const std::vector<std::string> earlier = readWrittenList(rescue.outputRoot);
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
    if (scan.archives.empty() && !stopAsked(rescue)) {
        // Most often a mount point with nothing mounted on it, or the wrong
        // directory: an earlier rescue in OUTDIR is left as it is.
        std::string message = "no picture archive, item archive or compound file found in " + command.source;
        if (!scan.problems.empty()) {
            message += " (" + plural(scan.problems.size(), "directory", "directories") +
                       " could not be read: " + scan.problems.front() +
                       (scan.problems.size() > 1 ? ", ..." : "") + ")";
        }
        return failure(message);
    }
    rescue.report.problems = scan.problems;
    addNotes(rescue);
    exportArchives(rescue, scan);
    if (rescue.html && !rescue.report.stopped && !stopAsked(rescue)) writePages(rescue);

    replaceEarlierRescue(rescue, earlier);
    std::string report = rescue.report.text();
    bool reportWritten = writeWholeFile(rescue.outputRoot, "report.txt", report, error);
    const std::string seeReport = reportWritten ? ", see " + command.outputDir + "/report.txt" : "";
    if (rescue.report.interrupted) {
        return RescueOutcome{1,
                             "interrupted: " + plural(rescue.report.filesWritten, "file", "files") +
                                 " written into " + command.outputDir + seeReport,
                             ""};
    }
    if (rescue.report.stopped) return failure("stopped: " + rescue.report.stopMessage);
    if (!reportWritten) return failure(error.message());
    RescueOutcome outcome;
    outcome.status = rescue.report.exitStatus();
    outcome.summary =
        plural(rescue.report.filesWritten, "file", "files") + " written into " + command.outputDir + "; " +
        std::to_string(rescue.report.failures.size() + rescue.report.problems.size()) + " failed" + seeReport;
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
    // Ctrl-C stops the run between items: what is written stays listed and
    // reported, and the program then ends as the signal ends it.
    stopCleanlyOnInterrupt();
    // Standard output gets only the summary, after the line is erased.
    RescueOutcome outcome = rescueDisc(command, progressTerminal(false));
    if (outcome.status == 1) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, outcome.message.c_str());
    } else {
        std::printf("%s: %s\n", kProgramName, outcome.summary.c_str());
    }
    std::fflush(nullptr);
    endAsInterrupted();
    return outcome.status;
}

}  // namespace morn::all
