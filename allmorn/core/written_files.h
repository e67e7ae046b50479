// The list of the files a rescue wrote, kept in OUTDIR as "allmorn-files.txt",
// so that a rescue into a directory that holds an earlier one replaces it.
//
// A disc rescued over another leaves the other's trees in place, linked
// from nowhere: pages of articles that are not on this disc, whole
// encyclopaedias of the old one. The list lets the next run remove exactly
// those: the files the earlier run wrote and this one did not. Nothing that
// no run of allmorn wrote is ever removed, nor anything that is not a
// regular file where the list says a file was, nor anything outside OUTDIR
// (a path with "..", an absolute path or a link on the way is passed by).
// Names are compared as a case-insensitive file system sees them
// (nameKey), so that on exFAT "DATA/x" and "data/x", one file, is kept.
//
// The list is one path a line, relative to OUTDIR, after a first line that
// says what it is and a line "source: " that says which source the rescue
// came from (sourceRecord, source/source_record.h); a backslash or a line
// break inside a name is written as "\\" or "\n". A list of an older
// allmorn has no source line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io_error.h"

namespace morn::all {

constexpr const char* kWrittenListName = "allmorn-files.txt";

// The list an earlier run left in the output directory; empty when there is
// none, or when the file there is not such a list. `source`, when given,
// gets the list's source line, empty when it has none.
std::vector<std::string> readWrittenList(int outputRoot, std::string* source = nullptr);

bool writeWrittenList(int outputRoot, const std::vector<std::string>& paths, IoError& error,
                      const std::string& source = "");

struct EarlierFilesRemoved {
    size_t removed = 0;
    std::vector<std::string> kept;      // could not be removed: still listed
    std::vector<std::string> failures;  // why, one line each
};

// Removes every file of `earlier` that `now` does not hold, and every
// directory that this leaves empty, up to but not with the output directory,
// unless this run wrote into it or made it (`directoriesNow`).
EarlierFilesRemoved removeFilesNoLongerWritten(int outputRoot, const std::vector<std::string>& earlier,
                                               const std::vector<std::string>& now,
                                               const std::vector<std::string>& directoriesNow);

// `earlier` and `now` in one list, each path once.
std::vector<std::string> bothLists(const std::vector<std::string>& earlier,
                                   const std::vector<std::string>& now);

}  // namespace morn::all
