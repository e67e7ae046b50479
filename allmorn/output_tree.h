// The output tree: every directory and file that allmorn writes is made
// relative to an open directory descriptor, never through a path that a
// link could redirect, and every file appears under its final name only
// when it is complete.
//
// A file is written under a temporary name in its own directory and
// renamed into place once closed without error, so an interrupted run or a
// full disk leaves either the whole file or none. A symbolic link that
// stands where a directory or file goes is replaced, never followed, as tar
// does; nothing outside the output directory is ever opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_io.h"

namespace morn::all {

// Why something could not be written: errno and what was being done.
struct WriteFailure {
    int errorNumber = 0;
    std::string what;

    bool failed() const { return errorNumber != 0; }
    // Out of space, quota, a read-only file system or an I/O error: nothing
    // later can be written either, so the run stops.
    bool stopsTheRun() const;
    std::string message() const;
};

// Creates the directory `path` (and its parents) where missing and opens it;
// -1 with `failure` set otherwise. The user's own path may pass links.
int openOutputRoot(const std::string& path, WriteFailure& failure);

// Opens the directory `relativePath` ("a/b/c", empty for `parent` itself)
// below `parent`, creating what is missing, one component at a time.
// A new descriptor, or -1 with `failure` set.
int openSubdirectory(int parent, std::string_view relativePath, WriteFailure& failure);

// One file being written under a temporary name in `directory`.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;

    // Creates the temporary file; false with `failure` set.
    bool create(int directory, std::string finalName, WriteFailure& failure);
    int fileDescriptor() const { return fd_.get(); }
    // Hands the open descriptor to a writer that closes it itself; the file
    // stays pending until commit() or discard().
    int takeDescriptor() { return fd_.release(); }
    // Writes everything; false with `failure` set.
    bool writeAll(const void* bytes, size_t count, WriteFailure& failure);
    // Closes the file; false with `failure` set. The file stays temporary.
    bool finish(WriteFailure& failure);
    // Renames the finished file to its final name, replacing what stood
    // there (a link is replaced, not followed).
    bool commit(WriteFailure& failure);
    // Removes the temporary file, if any.
    void discard();
    const std::string& finalName() const { return finalName_; }
    bool pending() const { return !tempName_.empty(); }

private:
    int directory_ = -1;
    FileDescriptor fd_;
    std::string tempName_;
    std::string finalName_;
};

// Writes `bytes` to a complete file `name` in `directory` in one step.
bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, WriteFailure& failure);

}  // namespace morn::all
