// What a rescue found, wrote and could not write: the text of
// "report.txt", and the figures behind the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io_error.h"

namespace morn::all {

constexpr const char* kReportName = "report.txt";

// "1 file", "2 files": a count and its noun, as everything allmorn says
// counts things.
std::string plural(uint64_t count, const char* one, const char* many);

struct Report {
    std::string source;
    std::vector<std::string> found;       // one line per archive found
    std::vector<std::string> written;     // one line per archive: what came out of it
    std::vector<std::string> notes;       // things the reader should know (no SVG, no HTML)
    std::vector<std::string> problems;    // directories the scan could not enter
    std::vector<std::string> discFaults;  // what a disc image's own damage hides
    std::vector<std::string> failures;    // every item, picture or stream not exported, with the reason
    // EMF pictures exported without their SVG copy: reported, but the
    // picture itself is there, so they do not count as failures.
    std::vector<std::string> withoutSvg;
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
    void failed(const std::string& what, const std::string& reason) {
        failures.push_back(what + ": " + reason);
    }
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

    std::string text() const;
    // 0 all exported, 2 some failed, 1 the run had to stop.
    int exitStatus() const {
        return stopped ? 1 : failures.empty() && problems.empty() && discFaults.empty() ? 0 : 2;
    }
};

}  // namespace morn::all
