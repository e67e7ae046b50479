// One rescue from end to end, in the order of its steps:
//
//   1. open SOURCE (a directory, or a disc read in place) and scan it for
//      archives and other files (source/scanner.h); refuse a source with
//      nothing to rescue, and an OUTDIR that holds the rescue of another
//      source (source/source_record.h), before OUTDIR is made;
//   2. open OUTDIR, check that neither lies in the other and that OUTDIR
//      takes files, and begin the book (--zim), before anything is
//      decoded, so that a path that cannot be written is told at once; a
//      refusal here removes the directories it made;
//   3. export each archive through the table of archive kinds
//      (archives/archive_kinds.h), then the disc's other files
//      (archives/other_files.h);
//   4. make the reader's pages (pages/reader_pages.h);
//   5. close the book's entries, replace the earlier rescue in OUTDIR by
//      this one (the sink's list), write the report and finish the book.
//
// Every file goes through one OutputSink (core/output_sink.h): on disk for
// the program, in memory for the tests and the fuzz target, which rescue a
// whole disc without touching one.
#pragma once

#include <map>
#include <string>

#include "command_line.h"
#include "progress.h"
#include "source_tree.h"

namespace morn::all {

// How a rescue ended: its exit status, the message for standard error (on
// status 1) or the summary line for standard output.
struct RescueOutcome {
    int status = 1;
    std::string message;
    std::string summary;
};

// How a rescue meets SIGINT, SIGTERM and SIGHUP: the program's own run
// stops cleanly (stopCleanlyOnInterrupt, common/output_tree.h) once its
// source is open; a test or a fuzz target leaves its signals alone.
enum class Interrupts { kLeftAlone, kStopCleanly };

// One rescue as the command line asks for it. It prints nothing but the
// progress line (see progress.h) on `terminal`, none when that is -1, for a
// run taken to start at `start`.
RescueOutcome rescueDisc(const AllmornCommand& command, int terminal = -1,
                         ProgressMeter::Clock::time_point start = ProgressMeter::Clock::now(),
                         Interrupts interrupts = Interrupts::kLeftAlone);

// The same rescue of `source` into memory: `files` gets every file it
// would write below OUTDIR, by its path (the report among them). The
// command's SOURCE and OUTDIR only name things in the messages; no ZIM
// file is made.
RescueOutcome rescueIntoMemory(const AllmornCommand& command, const SourceTree& source,
                               std::map<std::string, std::string>& files);

}  // namespace morn::all
