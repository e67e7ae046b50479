// The allmorn program: scan SOURCE, export every archive found into OUTDIR,
// write the index and the report, and say how it went.
#include "allmorn_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "article_text.h"
#include "command_line.h"
#include "disc_image.h"
#include "file_io.h"
#include "index_pages.h"
#include "output_paths.h"
#include "output_tree.h"
#include "places.h"
#include "progress.h"
#include "rescue.h"
#include "source_tree.h"
#include "standard_options.h"
#include "svg.h"
#include "thread_count.h"
#include "written_files.h"
#include "zim_output.h"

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
    if (!rescue.html)
        rescue.report.notes.push_back(
            rescue.zim != nullptr ? "no HTML pages written: --no-html was given; they are in the ZIM file"
                                  : "no HTML pages written: --no-html was given");
}

// Puts every item archive's articles into reading order, writes their
// pages, then the index pages and the style sheet they share.
void writePages(Rescue& rescue) {
    std::vector<Encyclopaedia> encyclopaedias;
    for (const RescuedItemArchive& archive : rescue.itemArchives) {
        Encyclopaedia encyclopaedia{archive.directory.empty() ? "." : archive.directory, {}};
        encyclopaedia.entries.reserve(archive.articles.size());
        for (size_t at = 0; at < archive.articles.size(); ++at) {
            const RescuedArticle& article = archive.articles[at];
            std::string path = joinPath(archive.outputPath, std::to_string(article.item));
            encyclopaedia.entries.push_back({article.title, article.reading, path + ".html", path, at});
        }
        sortIntoReadingOrder(encyclopaedia);
        encyclopaedias.push_back(std::move(encyclopaedia));
    }
    IndexPlan plan = planIndex(encyclopaedias, rescue.pictures, rescue.storages);
    std::unordered_map<std::string, std::string> labelOf;
    for (const IndexPage& page : plan.pages) labelOf.emplace(page.path, page.label);
    std::vector<ArticleOrder> orders(rescue.itemArchives.size());
    for (size_t archive = 0; archive < rescue.itemArchives.size(); ++archive) {
        ArticleOrder& order = orders[archive];
        for (const IndexEntry& entry : encyclopaedias[archive].entries) order.sorted.push_back(entry.article);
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
        if (slash != std::string::npos && rescue.html) {
            directory = openSubdirectory(rescue.outputRoot, page.path.substr(0, slash), failure);
            if (!directory.isOpen()) {
                rescue.report.failedToWrite(page.path, failure);
                continue;
            }
            into = directory.get();
            name = page.path.substr(slash + 1);
        }
        const std::string title = page.label.empty() ? page.path : page.label;
        if (!deliverPage(rescue, into, name, page.path, page.html, title, failure))
            rescue.report.failedToWrite(page.path, failure);
    }
    if (!deliverPage(rescue, rescue.outputRoot, kStyleSheetName, kStyleSheetName, styleSheet(),
                     kStyleSheetName, failure))
        rescue.report.failedToWrite(kStyleSheetName, failure);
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

// The page a ZIM file gives a compound file's directory, which the index
// links and a browser would list from the disk: its streams, linked.
std::string storageListing(const IndexedStorage& storage, const std::vector<std::string>& files) {
    std::string page = pageHead(storage.file, rootPrefixOf(storage.directory));
    page += "<nav><a href=\"" + escapeUrlPath(rootPrefixOf(storage.directory) + "index.html") +
            "\">index</a></nav>\n<h1>" + escapeHtml(storage.file) + "</h1>\n<ul>\n";
    const std::string prefix = storage.directory + "/";
    for (const std::string& file : files) {
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string inside = file.substr(prefix.size());
        page += "<li><a href=\"" + escapeUrlPath(inside) + "\">" + escapeHtml(inside) + "</a></li>\n";
    }
    page += "</ul>\n";
    page += kPageEnd;
    return page;
}

// What the ZIM file takes besides the pages, once everything is written:
// a suggestion per reading, a page per compound file's directory, and the
// files of the rescue (pictures, SVG, thumbnails, streams) as the output
// directory has them. The texts stay out: each page holds its article,
// markup and all.
void addFilesToZim(Rescue& rescue) {
    ZimOutput& zim = *rescue.zim;
    for (const RescuedItemArchive& archive : rescue.itemArchives) {
        for (const RescuedArticle& article : archive.articles) {
            if (article.reading.empty() || article.reading == article.title) continue;
            const std::string page = joinPath(archive.outputPath, std::to_string(article.item)) + ".html";
            // The reading first, which is what is typed; the title after
            // it tells articles of one reading apart.
            zim.addSuggestion(
                "readings/" + page,
                article.title.empty() ? article.reading : article.reading + " — " + article.title, page);
        }
    }
    for (const IndexedStorage& storage : rescue.storages)
        zim.addPage(storage.directory + "/", storage.file, storageListing(storage, rescue.filesWritten),
                    ZimEntry::kOther);
    for (const std::string& path : rescue.filesWritten) {
        if (zim.has(path) || (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0)) continue;
        zim.addFile(path, mimeTypeOf(path));
    }
}

// The last name component of `path`, without a trailing slash.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a library shows of the ZIM file, from the disc and the options.
ZimDescription describeZim(const AllmornCommand& command, const Rescue& rescue) {
    ZimDescription description;
    // A disc's own label names it better than the name of its image.
    std::string source = rescue.volumeLabel.empty() ? lastComponent(command.source) : rescue.volumeLabel;
    if (source.empty() || source == "." || source == "/") source = "disc";
    description.title = command.zimTitle.empty() ? source : command.zimTitle;
    if (!command.zimName.empty()) {
        description.name = command.zimName;
    } else {
        // "allmorn_ja_NAME", the way Kiwix names books: letters, digits
        // and "-" kept, the rest one "_".
        description.name = "allmorn_ja_";
        for (char c : source) {
            const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            else if (!kept)
                c = '_';
            if (c != '_' || description.name.back() != '_') description.name += c;
        }
    }
    size_t articles = 0;
    for (const RescuedItemArchive& archive : rescue.itemArchives) articles += archive.articles.size();
    size_t pictures = 0;
    for (const IndexedPictures& archive : rescue.pictures) pictures += archive.count;
    description.description = "Articles and pictures rescued from " + source + ": " +
                              plural(articles, "article", "articles") + ", " +
                              plural(pictures, "picture", "pictures");
    description.creator = "unknown";
    description.publisher = "allmorn";
    char date[16] = "1970-01-01";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
    description.date = date;
    return description;
}

// Finishes the ZIM file, which takes a while for a large disc (the
// indexes are written then): the progress line goes on meanwhile.
bool finishZim(Rescue& rescue, const ZimDescription& description, std::string& failure) {
    return rescue.zim->finish(description, "index.html", failure, [&rescue] {
        if (rescue.progress != nullptr) rescue.progress->showStage("writing the ZIM file");
        return !stopAsked(rescue);
    });
}

}  // namespace

bool deliverPage(Rescue& rescue, int directory, const std::string& name, const std::string& path,
                 const std::string& html, const std::string& title, IoError& failure) {
    if (rescue.html) {
        if (!writeWholeFile(directory, name, html, failure, Staging::kUnnamedWherePossible)) return false;
        rescue.fileWritten(path, html.size());
    }
    if (rescue.zim != nullptr) {
        const std::string mimeType = mimeTypeOf(path);
        if (mimeType == "text/html") {
            rescue.zim->addPage(path, title, html, ZimEntry::kOther);
        } else {
            rescue.zim->addBytes(path, mimeType, html);
        }
    }
    return true;
}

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

    // SOURCE is a directory, or else a disc read in place.
    FileDescriptor sourceDirectory(::open(command.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    IoError error;
    std::string refusal;
    std::unique_ptr<DiscImage> disc;
    std::unique_ptr<SourceTree> source;
    if (sourceDirectory.isOpen()) {
        if (!checkOutputOutsideSource(sourceDirectory.get(), command.outputDir, refusal))
            return failure(refusal);
        source = std::make_unique<DirectorySource>(sourceDirectory.get());
    } else if (errno == ENOTDIR) {
        disc = DiscImage::open(command.source, refusal);
        if (disc == nullptr) return failure(command.source + " " + refusal);
        if (!command.zimPath.empty() && namesSameFile(command.zimPath, command.source))
            return failure("the ZIM file " + command.zimPath + " would replace the disc image " +
                           command.source);
        source = std::make_unique<DiscSource>(*disc);
        rescue.report.source = command.source + " (" + disc->description() + ")";
        rescue.volumeLabel = disc->tree().volumeLabel;
    } else {
        error.set("cannot open", command.source);
        return failure(error.message());
    }
    rescue.source = source.get();
    FileDescriptor output(openOutputRoot(command.outputDir, error));
    rescue.outputRoot = output.get();
    if (rescue.outputRoot < 0) return failure(error.message());
    if (sourceDirectory.isOpen() &&
        !checkSourceOutsideOutput(sourceDirectory.get(), rescue.outputRoot, refusal))
        return failure(refusal);
    const std::vector<std::string> earlier = readWrittenList(rescue.outputRoot);
    removeStaleTemporaries(rescue.outputRoot);
    // Nothing is scanned until it is sure that something can be written.
    StagedFile probe;
    if (!probe.create(rescue.outputRoot, "report.txt", error)) {
        return failure(IoError{error.errorNumber, "cannot write into", command.outputDir}.message());
    }
    probe.discard();
    // So is the ZIM file, and before anything is decoded.
    ZimOutput zim;
    if (!command.zimPath.empty()) {
        std::string zimFailure;
        if (!zim.start(ZimSettings{command.zimPath, rescue.threads, rescue.outputRoot}, zimFailure))
            return failure(zimFailure);
        rescue.zim = &zim;
    }

    // After a second on a terminal, a line tells how many items are done.
    // How many there are is known only once every archive has been opened,
    // so it shows no total. It is erased when the run ends, before the
    // message or the summary is printed.
    ProgressMeter progress(terminal, kProgramName, "items", 0, start);
    rescue.progress = &progress;
    ScanResult scan = scanSource(*rescue.source);
    if (disc != nullptr) rescue.report.discFaults = disc->tree().problems;
    if (scan.archives.empty() && !stopAsked(rescue)) {
        // Most often a mount point with nothing mounted on it, or the wrong
        // directory: an earlier rescue in OUTDIR is left as it is.
        std::string message = "no picture archive, item archive or compound file found in " + command.source;
        if (!rescue.report.discFaults.empty()) {
            message += " (the disc is damaged: " + rescue.report.discFaults.front() +
                       (rescue.report.discFaults.size() > 1 ? ", ..." : "") + ")";
        } else if (!scan.problems.empty()) {
            message += " (" + plural(scan.problems.size(), "directory", "directories") +
                       " could not be read: " + scan.problems.front() +
                       (scan.problems.size() > 1 ? ", ..." : "") + ")";
        }
        return failure(message);
    }
    rescue.report.problems = scan.problems;
    addNotes(rescue);
    exportArchives(rescue, scan);
    if (makesPages(rescue) && !rescue.report.stopped && !stopAsked(rescue)) writePages(rescue);
    const bool zimGoesOn = rescue.zim != nullptr && !rescue.report.stopped && !stopAsked(rescue);
    if (zimGoesOn) {
        addFilesToZim(rescue);
        rescue.report.notes.push_back("ZIM file for Kiwix: " + command.zimPath + ", " +
                                      plural(rescue.zim->entries() + 1, "entry", "entries") +
                                      " (the report among them)");
    }

    replaceEarlierRescue(rescue, earlier);
    std::string report = rescue.report.text();
    bool reportWritten = writeWholeFile(rescue.outputRoot, "report.txt", report, error);
    if (zimGoesOn) {
        if (reportWritten) rescue.zim->addFile("report.txt", mimeTypeOf("report.txt"));
        std::string zimFailure;
        if (!finishZim(rescue, describeZim(command, rescue), zimFailure)) {
            // The report says so too; the ZIM file itself is not there.
            rescue.report.failed("ZIM file", zimFailure);
            report = rescue.report.text();
            reportWritten = writeWholeFile(rescue.outputRoot, "report.txt", report, error);
        }
    }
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
    outcome.summary = plural(rescue.report.filesWritten, "file", "files") + " written into " +
                      command.outputDir + "; " +
                      std::to_string(rescue.report.failures.size() + rescue.report.problems.size() +
                                     rescue.report.discFaults.size()) +
                      " failed" + seeReport;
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
