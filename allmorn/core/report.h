// What a rescue found, wrote and could not write: the text of
// "report.txt", and the figures behind the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io_error.h"

namespace morn::all {

constexpr const char* kReportName = "report.txt";
// How the report begins: the source line follows, as shown, to its line's
// end. An earlier rescue in OUTDIR is told by it when its list of files
// has no record of its source (source/source_record.h).
constexpr std::string_view kReportOpening = "allmorn report\nsource: ";

// "1 file", "2 files": a count and its noun, as everything allmorn says
// counts things.
std::string plural(uint64_t count, const char* one, const char* many);

// A size or count in digits grouped by thousands, "83,072", where the report
// holds it beside another that a person compares it with.
std::string groupedNumber(uint64_t number);

// The lines of one section of the report that an archive adds to, one
// per item. A damaged index may claim millions of records, each a failure:
// past kLinesPerArchive lines of one archive the rest are only counted,
// and one line says how many more there were.
struct ReportLines {
    static constexpr size_t kLinesPerArchive = 1000;

    std::vector<std::string> lines;
    uint64_t count = 0;  // every line added, shown or only counted

    void add(std::string line) {
        ++count;
        if (++ofArchive_ > kLinesPerArchive) return;
        lines.push_back(std::move(line));
    }
    // The archive `what` is done: the lines it added past the limit are
    // summed up as one.
    void endArchive(const std::string& what) {
        if (ofArchive_ > kLinesPerArchive)
            lines.push_back("\u2026 and " + std::to_string(ofArchive_ - kLinesPerArchive) + " more of " +
                            what);
        ofArchive_ = 0;
    }
    bool empty() const { return count == 0; }
    // The lines as the report shows them: those past the limit of lines
    // added since the last archive ended, too, are summed up as one.
    std::vector<std::string> shown() const {
        std::vector<std::string> all = lines;
        if (ofArchive_ > kLinesPerArchive)
            all.push_back("\u2026 and " + std::to_string(ofArchive_ - kLinesPerArchive) + " more");
        return all;
    }

private:
    uint64_t ofArchive_ = 0;
};

struct Report {
    std::string source;
    std::vector<std::string> found;       // one line per archive found
    std::vector<std::string> written;     // one line per archive: what came out of it
    std::vector<std::string> notes;       // things the reader should know (no SVG, no HTML)
    std::vector<std::string> problems;    // directories the scan could not enter
    std::vector<std::string> discFaults;  // what a disc image's own damage hides, its names already shown
    ReportLines failures;                 // every item, picture or stream not exported, with the reason
    // EMF pictures exported without their SVG copy: reported, but the
    // picture itself is there, so they do not count as failures.
    ReportLines withoutSvg;
    // The disc's files that are no archive's: each copied, or why not.
    ReportLines otherFiles;
    // Cross-references that lead to no one article: no rescued article
    // carries their id, or several do. The pages show them as such; they
    // are no failures.
    ReportLines unresolvedReferences;
    uint64_t filesWritten = 0;
    uint64_t bytesWritten = 0;
    bool stopped = false;      // the output could not be written any more
    std::string stopMessage;   // why
    bool interrupted = false;  // a signal (Ctrl-C) asked the run to stop
    std::string interruptedBy;
    uint64_t earlierFilesRemoved = 0;  // of the rescue that was in OUTDIR before

    void fileWritten(uint64_t bytes) {
        ++filesWritten;
        bytesWritten += bytes;
    }
    void failed(const std::string& what, const std::string& reason) { failures.add(what + ": " + reason); }
    // A failure that leaves nothing writable (a full disk, say) stops the
    // run; true when this one did.
    bool stopOn(const IoError& failure) {
        if (!failure.endsAllWriting()) return false;
        stopped = true;
        stopMessage = failure.message();
        return true;
    }
    // `what` could not be written: listed, and the run stops if it must.
    void failedToWrite(const std::string& what, const IoError& failure) {
        failed(what, failure.message());
        stopOn(failure);
    }

    // An archive is done; see ReportLines.
    void endArchive(const std::string& what) {
        failures.endArchive(what);
        withoutSvg.endArchive(what);
    }

    // The text of the report. Names from the disc are in its lines as they
    // are on the disc, and shown there as shownName shows them.
    std::string text() const;
    // 0 all exported, 2 some failed, 1 the run had to stop.
    int exitStatus() const {
        return stopped ? 1 : failures.empty() && problems.empty() && discFaults.empty() ? 0 : 2;
    }
};

}  // namespace morn::all
