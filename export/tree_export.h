// Writing a compound file's planned tree (export_plan.h) into the file
// system: one directory per planned directory, one file per stream holding
// exactly the stream's bytes.
//
// Per directory, the walk names the planned skips, then writes the
// streams, then goes into the subdirectories one after another, depth
// first. Whatever cannot be read or written is passed over with all it
// holds, and the walk goes on with the next element; what happened is told
// to a reporter, which each program words its own way. The reporter can
// end the walk: it is asked before every stream and every subdirectory.
#pragma once

#include <cstdint>
#include <string>

#include "compound_file.h"
#include "export_plan.h"
#include "file_io.h"
#include "io_error.h"
#include "relative_path.h"

namespace morn {

// What the walk tells as it goes. Paths are those of directories, as the
// walk builds them from the root's path and the planned names with "/";
// `name` is an element's name inside that directory.
class TreeExportReporter {
public:
    virtual ~TreeExportReporter() = default;

    // True to end the walk before the next stream or subdirectory.
    virtual bool shouldStop() { return false; }
    // An element that is not exported, with the reason: a planned skip, or
    // a stream that turned out unreadable.
    virtual void skipped(const std::string& directoryPath, const std::string& name,
                         const std::string& reason) = 0;
    // A stream's file could not be written.
    virtual void writeFailed(const std::string& directoryPath, const std::string& name,
                             const IoError& error) = 0;
    // A subdirectory could not be made or opened: it is passed over with
    // everything below it, `streamsLost` streams in all.
    virtual void directoryFailed(const std::string& directoryPath, const std::string& name,
                                 const IoError& error, uint64_t streamsLost) = 0;
    // A directory left before all its subdirectories were written: the rest
    // of them are passed over, with `streamsLost` streams in all.
    virtual void directoryAbandoned(const std::string& directoryPath, const std::string& reason,
                                    uint64_t streamsLost) = 0;
    // `count` more bytes of the current stream are in its file.
    virtual void bytesCopied(uint64_t count) { (void)count; }
    // A stream's file is whole under its name.
    virtual void streamWritten(const std::string& directoryPath, const std::string& name, uint64_t bytes) {
        (void)directoryPath, (void)name, (void)bytes;
    }
    // Every stream tried ends here, written or not; `bytesWritten` is 0 when
    // it was not.
    virtual void streamEnded(uint64_t bytesWritten) { (void)bytesWritten; }
    // A subdirectory is open and about to be filled.
    virtual void directoryMade(const std::string& directoryPath) { (void)directoryPath; }
};

// " (N streams in it not exported)" after the reason a directory was passed
// over, or nothing when it held none.
std::string lostStreamsNote(uint64_t streamsLost);

// Writes the plan of `file` into `root`, the open directory of the plan's
// first directory, whose path the reporter is shown as `rootPath`. Any
// depth of nesting is written with a bounded number of open descriptors.
void writeExportTree(CompoundFile& file, const ExportPlan& plan, FileDescriptor root,
                     const std::string& rootPath, TreeExportReporter& reporter);

}  // namespace morn
