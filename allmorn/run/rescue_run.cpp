// One rescue from end to end; see rescue_run.h.
#include "rescue_run.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "archive_kinds.h"
#include "article_text.h"
#include "cluster_compression.h"
#include "disc_image.h"
#include "file_io.h"
#include "other_files.h"
#include "output_paths.h"
#include "output_tree.h"
#include "page_paths.h"
#include "places.h"
#include "reader_pages.h"
#include "rescue.h"
#include "shown_name.h"
#include "source_record.h"
#include "svg.h"
#include "thread_count.h"
#include "written_files.h"
#include "zim_book.h"

namespace morn::all {

namespace {

constexpr const char* kProgramName = "allmorn";

// Each thread holds a decoder and its buffers; more threads than this
// cannot pay on any machine allmorn is for.
constexpr int kMaxThreads = 64;

RescueOutcome failure(const std::string& message) { return RescueOutcome{1, message, ""}; }

// The source, as a directory or a disc read in place, and what it needs
// kept open.
struct OpenSource {
    FileDescriptor directory;  // a directory source
    std::unique_ptr<DiscImage> disc;
    std::unique_ptr<SourceTree> tree;
};

// The files and trees a rescue writes at the top of OUTDIR, besides the
// trees of the archives.
const std::vector<std::string> kTopNames = {kReportName,     kWrittenListName, kTopIndexPage,
                                            kIndexDirectory, kStyleSheetName,  kOtherFilesTop,
                                            kSearchDirectory};

// Opens SOURCE, refusing an OUTDIR inside it.
bool openSource(const AllmornCommand& command, Rescue& rescue, BookNaming& naming, OpenSource& source,
                std::string& refusal) {
    source.directory.reset(::open(command.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (source.directory.isOpen()) {
        if (!checkOutputOutsideSource(source.directory.get(), command.outputDir, refusal)) return false;
        source.tree = std::make_unique<DirectorySource>(source.directory.get());
        return true;
    }
    if (errno != ENOTDIR) {
        IoError error;
        error.set("cannot open", command.source);
        refusal = error.message();
        return false;
    }
    source.disc = DiscImage::open(command.source, refusal);
    if (source.disc == nullptr) {
        refusal = command.source + " " + refusal;
        return false;
    }
    source.tree = std::make_unique<DiscSource>(*source.disc);
    rescue.report.source = command.source + " (" + source.disc->description() + ")";
    naming.volumeLabel = source.disc->tree().volumeLabel;
    return true;
}

// Refuses a ZIM file that would go where it cannot be written, or replace
// an input of the rescue or what the rescue writes, before OUTDIR is made.
bool checkZimPath(const AllmornCommand& command, const OpenSource& source, std::string& refusal) {
    if (command.zimPath.empty()) return true;
    std::vector<std::string> outputNames = kTopNames;
    for (const ArchiveRule& rule : archiveRules()) outputNames.push_back(rule.outputTop);
    std::vector<std::string> sourceFiles;
    if (source.disc != nullptr) sourceFiles = source.disc->files();
    return checkZimPlace(command.zimPath, command.outputDir, outputNames,
                         source.directory.isOpen() ? source.directory.get() : -1, sourceFiles, refusal);
}

// Opens OUTDIR and makes sure that something can be written there before
// anything is scanned.
bool openOutput(const AllmornCommand& command, const OpenSource& source, FileDescriptor& output,
                std::string& refusal) {
    IoError error;
    output = openOutputRoot(command.outputDir, error);
    if (!output.isOpen()) {
        refusal = error.message();
        return false;
    }
    if (source.directory.isOpen() && !checkSourceOutsideOutput(source.directory.get(), output.get(), refusal))
        return false;
    return true;
}

bool outputTakesFiles(const AllmornCommand& command, int output, std::string& refusal) {
    StagedFile probe;
    IoError error;
    if (!probe.create(output, kReportName, error)) {
        refusal = IoError{error.errorNumber, "cannot write into", command.outputDir}.message();
        return false;
    }
    probe.discard();
    return true;
}

void addNotes(const AllmornCommand& command, Rescue& rescue) {
    if (!rescue.options.svg) {
        rescue.report.notes.push_back("no SVG written: --no-svg was given");
    } else if (!svgAvailable()) {
        rescue.report.notes.push_back("no SVG written: allmorn was built without libemf2svg");
    }
    if (!command.html)
        rescue.report.notes.push_back(
            rescue.sink->hasBook() ? "no HTML pages written: --no-html was given; they are in the ZIM file"
                                   : "no HTML pages written: --no-html was given");
}

// Most often a mount point with nothing mounted on it, or the wrong
// directory: an earlier rescue in OUTDIR is left as it is.
std::string nothingFound(const AllmornCommand& command, const Report& report, const ScanResult& scan) {
    std::string message = "no picture archive, item archive or compound file found in " + command.source;
    if (!report.discFaults.empty()) {
        message += " (the disc is damaged: " + report.discFaults.front() +
                   (report.discFaults.size() > 1 ? ", ..." : "") + ")";
    } else if (!scan.problems.empty()) {
        message += " (" + plural(scan.problems.size(), "directory", "directories") +
                   " could not be read: " + shownName(scan.problems.front()) +
                   (scan.problems.size() > 1 ? ", ..." : "") + ")";
    }
    return message;
}

// Where an archive lies, as the report names it: its directory ("." for
// the top of the source), or the compound file's path.
std::string placeOf(const FoundArchive& archive) {
    if (archive.rule->isOneFile()) return joinPath(archive.directory, archive.indexName);
    return archive.directory.empty() ? "." : archive.directory;
}

// The report's note on an archive that is the very same files as `first`.
std::string rescuedOnceNote(const FoundArchive& archive, const FoundArchive& first) {
    const char* what = archive.kind == ArchiveKind::Pictures ? "pictures of "
                       : archive.kind == ArchiveKind::Items  ? "articles of "
                                                             : "compound file ";
    const char* same = archive.rule->isOneFile() ? "the same file as " : "the same files as ";
    return what + placeOf(archive) + ": " + same + placeOf(first) + ", rescued once there";
}

// Every archive into its own output directory, apart from the names
// allmorn writes itself; an archive that is the very same files as one
// before it is rescued once, there, and the report says so.
void exportArchives(Rescue& rescue, const ScanResult& scan) {
    const std::vector<std::string> outputPaths = settleOutputPaths(scan.archives, kTopNames);
    const std::vector<size_t> repeated = repeatedArchives(*rescue.source, scan.archives);
    for (size_t i = 0; i < scan.archives.size(); i++) {
        if (!goesOn(rescue)) break;
        if (repeated[i] != kFirstOfItsFiles) {
            rescue.report.notes.push_back(rescuedOnceNote(scan.archives[i], scan.archives[repeated[i]]));
            continue;
        }
        exportArchive(rescue, scan.archives[i], outputPaths[i]);
    }
}

bool deliverReport(Rescue& rescue, const std::string& report, IoError& failure) {
    OutputDirectory top;
    return rescue.sink->openDirectory("", OutputRole::kReport, top, failure) &&
           rescue.sink->deliver(top, kReportName, OutputRole::kReport, report, failure);
}

// The summary or the message, once everything is written.
RescueOutcome outcomeOf(const AllmornCommand& command, const Report& report, bool reportWritten,
                        const IoError& reportFailure) {
    const std::string seeReport = reportWritten ? ", see " + command.outputDir + "/" + kReportName : "";
    if (report.interrupted) {
        return RescueOutcome{1,
                             "interrupted: " + plural(report.filesWritten, "file", "files") +
                                 " written into " + command.outputDir + seeReport,
                             ""};
    }
    if (report.stopped) return failure("stopped: " + shownName(report.stopMessage));
    if (!reportWritten) return failure(reportFailure.message());
    RescueOutcome outcome;
    outcome.status = report.exitStatus();
    outcome.summary =
        plural(report.filesWritten, "file", "files") + " written into " + command.outputDir + "; " +
        std::to_string(report.failures.count + report.problems.size() + report.discFaults.size()) +
        " failed" + seeReport;
    return outcome;
}

// The scan of the source (step 3), before anything is written: a source
// with nothing to rescue is refused, and so is an interrupted scan.
// `discFaults` is what the disc's own damage hides.
bool scanForArchives(const AllmornCommand& command, Rescue& rescue,
                     const std::vector<std::string>& discFaults, ScanResult& scan, std::string& refusal) {
    scan = scanSource(*rescue.source, archiveRules());
    rescue.report.discFaults = discFaults;
    if (stopAsked(rescue)) {
        refusal = "interrupted (" + rescue.report.interruptedBy + ") before anything was written";
        return false;
    }
    if (scan.archives.empty()) {
        refusal = nothingFound(command, rescue.report, scan);
        return false;
    }
    return true;
}

// Steps 3 to 5 of a rescue whose source is scanned and whose sink is set
// up: `earlier` is the list of the rescue OUTDIR held, and `book` the ZIM
// file when one is made.
RescueOutcome rescueSource(const AllmornCommand& command, Rescue& rescue, const ScanResult& scan,
                           const std::vector<std::string>& earlier, ZimBook* book, BookNaming naming) {
    rescue.report.problems = scan.problems;
    addNotes(command, rescue);
    exportArchives(rescue, scan);
    if (goesOn(rescue)) exportOtherFiles(rescue, scan.otherFiles);
    // The index's top page and the book say the same title.
    rescue.title = rescueTitle(command.title.empty() ? command.zimTitle : command.title, naming.volumeLabel,
                               command.source, rescue.contents);
    naming.title = rescue.title;
    if (book != nullptr && goesOn(rescue)) book->beginProgress(rescue.progress, rescue.contents);
    OutputSink& sink = *rescue.sink;
    if (sink.makesPages() && goesOn(rescue)) writeReaderPages(rescue);
    const bool bookGoesOn = book != nullptr && goesOn(rescue);
    if (bookGoesOn) {
        addClosingEntries(book->zim(), rescue.contents, sink.filesWritten(),
                          interfaceLabels(rescue.options.language));
        rescue.report.notes.push_back("ZIM file for Kiwix: " + command.zimPath + ", " +
                                      plural(book->zim().entries() + 1, "entry", "entries") +
                                      " (the report among them)");
        // libzim compresses at its own level when its calls do not come to
        // allmorn's (zim/cluster_compression.h): the file is as good, only
        // slower to make, or smaller.
        if (!clusterLevelApplies() && command.zimCompression != kLibzimClusterLevel)
            rescue.report.notes.push_back("ZIM file compressed at libzim's own zstd level " +
                                          std::to_string(kLibzimClusterLevel) + ", not at level " +
                                          std::to_string(command.zimCompression) +
                                          ": libzim's calls did not come to allmorn's");
    } else {
        sink.setBook(nullptr);
    }

    sink.replaceEarlierRescue(earlier, rescue.report.stopped || rescue.report.interrupted
                                           ? OutputSink::RunEnd::kCutShort
                                           : OutputSink::RunEnd::kComplete);
    IoError reportFailure;
    bool reportWritten = deliverReport(rescue, rescue.report.text(), reportFailure);
    if (bookGoesOn) {
        sink.setBook(nullptr);
        std::string bookFailure;
        if (!finishBook(rescue, *book,
                        describeBook(naming, rescue.contents, interfaceLabels(rescue.options.language)),
                        bookFailure)) {
            // The report says so too; the ZIM file itself is not there.
            rescue.report.failed("ZIM file", bookFailure);
            reportWritten = deliverReport(rescue, rescue.report.text(), reportFailure);
        }
    }
    return outcomeOf(command, rescue.report, reportWritten, reportFailure);
}

// The options of the rescue; false, with the reason, for a gaiji table
// that cannot be used, before anything is opened or written.
bool setUp(const AllmornCommand& command, Rescue& rescue, std::string& refusal) {
    rescue.options.threads = std::min(threadsFor(command.threads), kMaxThreads);
    rescue.options.svg = command.svg;
    rescue.options.language = command.language;
    rescue.report.source = command.source;
    if (command.gaijiTable.empty()) return true;
    if (!readGaijiTable(command.gaijiTable, rescue.options.gaiji, refusal)) return false;
    rescue.report.notes.push_back("gaiji table " + command.gaijiTable + ": " +
                                  plural(rescue.options.gaiji.textOfCode.size(), "code", "codes"));
    return true;
}

PageFiles pageFilesOf(const AllmornCommand& command) {
    return command.html ? PageFiles::kWritten : PageFiles::kNotWritten;
}

}  // namespace

RescueOutcome rescueDisc(const AllmornCommand& command, int terminal, ProgressMeter::Clock::time_point start,
                         Interrupts interrupts) {
    // Leftover temporary files of an interrupted run name the program.
    setStagingProgramName(kProgramName);
    Rescue rescue;
    std::string refusal;
    if (!setUp(command, rescue, refusal)) return failure(refusal);
    if (!ArticleConverter().usable()) return failure("this system cannot convert from code page 932 (CP932)");

    BookNaming naming{command.source, "", command.zimTitle, command.zimName};
    OpenSource source;
    FileDescriptor output;
    if (!openSource(command, rescue, naming, source, refusal) || !checkZimPath(command, source, refusal))
        return failure(refusal);
    // Until the source is open nothing is written, so a signal simply ends
    // the program, as it ends the others. The clean stop's first signal only
    // notes the request, and its handler goes in without SA_RESTART: an open
    // that waits (a drive spinning up, a stalled mount) would fail with EINTR
    // and the next open wait again, so the run would not end. It stops
    // cleanly only from here on, where the scan begins and files are about
    // to be written.
    if (interrupts == Interrupts::kStopCleanly) stopCleanlyOnInterrupt();
    rescue.source = source.tree.get();
    static const std::vector<std::string> kNoFaults;
    ScanResult scan;
    if (!scanForArchives(command, rescue, source.disc != nullptr ? source.disc->tree().problems : kNoFaults,
                         scan, refusal))
        return failure(refusal);
    // A second disc of a set into the OUTDIR of the first would replace it.
    const std::string shownSource = shownName(rescue.report.source);
    const std::string record = sourceRecord(*rescue.source, scan);
    std::string replaced;
    if (!checkEarlierRescue(command.outputDir, record, shownSource, command.replace, replaced, refusal))
        return failure(refusal);
    if (!replaced.empty())
        rescue.report.notes.push_back("replaced the rescue of " + replaced + " that OUTDIR held (--replace)");

    // Every check that needs no OUTDIR has passed; those that need one
    // remove what they made when they refuse.
    const std::vector<std::string> made = directoriesMissingAlong(command.outputDir);
    auto refused = [&](const std::string& why) {
        output.reset();
        removeDirectoriesMade(made);
        return failure(why);
    };
    if (!openOutput(command, source, output, refusal)) return refused(refusal);
    OutputSink sink(output.get(), rescue.report, pageFilesOf(command), nullptr);
    sink.setSourceRecord(record);
    rescue.sink = &sink;
    const std::vector<std::string> earlier = sink.earlierRescue();
    removeStaleTemporaries(output.get());
    // Nothing is exported until it is sure that something can be written.
    if (!outputTakesFiles(command, output.get(), refusal)) return refused(refusal);
    // So is the ZIM file, and before anything is decoded.
    // A ZIM file that cannot begin drops its workspace as it goes, before
    // the directories it may lie in are removed.
    auto zim = std::make_unique<ZimOutput>();
    if (!command.zimPath.empty() && !zim->start(ZimSettings{command.zimPath, rescue.options.threads,
                                                            output.get(), command.zimCompression},
                                                refusal)) {
        zim.reset();
        return refused(refusal);
    }
    ZimBook book(*zim);
    if (!command.zimPath.empty()) sink.setBook(&book);

    // After a second on a terminal, a line tells how many items are done.
    // How many there are is known only once every archive has been opened,
    // so it shows no total. With a ZIM file, the line shows the ZIM phase
    // once the exports are done (ZimBook::beginProgress). It is erased when
    // the run ends, before the message or the summary is printed.
    ProgressMeter progress(terminal, kProgramName, "items", 0, start);
    rescue.progress = &progress;
    return rescueSource(command, rescue, scan, earlier, command.zimPath.empty() ? nullptr : &book, naming);
}

RescueOutcome rescueIntoMemory(const AllmornCommand& command, const SourceTree& source,
                               std::map<std::string, std::string>& files) {
    Rescue rescue;
    std::string refusal;
    if (!setUp(command, rescue, refusal)) return failure(refusal);
    if (!ArticleConverter().usable()) return failure("this system cannot convert from code page 932 (CP932)");
    rescue.source = &source;
    ScanResult scan;
    if (!scanForArchives(command, rescue, {}, scan, refusal)) return failure(refusal);
    OutputSink sink(rescue.report, pageFilesOf(command), nullptr);
    rescue.sink = &sink;
    RescueOutcome outcome = rescueSource(command, rescue, scan, {}, nullptr, BookNaming{});
    files = sink.takeFiles();
    return outcome;
}

}  // namespace morn::all
