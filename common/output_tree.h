// Writing an output tree: the directories and files every program makes
// are made relative to an open directory descriptor, never through a path
// that a link could redirect, and every file appears under its name only
// when it is whole.
//
// No symbolic link is followed: a link that stands where a directory or a
// file goes is replaced, as tar does, so nothing already in the tree can
// lead a write outside it, and no path grows with the depth of the tree.
// Anything else that stands where a directory goes (a file, say) is left
// alone and the directory is not made.
//
// A file is staged: written under a hidden temporary name in its own
// directory, and moved into place by a rename once it is closed without
// error. An interrupted run or a full disk leaves the whole new file or the
// whole old one under the name, never part of either; a directory standing
// under the name stays and the file is refused.
//
// Every failure comes back as an IoError whose message names what was
// being done: "cannot create NAME", "cannot write NAME", "cannot create
// directory NAME", "cannot open directory NAME".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "file_io.h"
#include "io_error.h"

namespace morn {

// Temporary names are ".PROGRAM-PID-N.tmp": the program's name keeps the
// programs' leftovers apart, the process id two runs, and the count the
// files of one run. Set once, before any file is staged; "morn" until then.
void setStagingProgramName(std::string_view program);

// Makes every missing directory along `path` ("a/b/c": a, a/b, a/b/c), up
// to the first that cannot be made: false then, as "cannot create PREFIX".
// The user's own path may pass links.
bool makeDirectoriesAlong(const std::string& path, IoError& error);

// Creates the directory `path` (and its parents) where missing and opens
// it. The user's own path may pass links. Fails as "cannot create PREFIX"
// or "cannot open PATH".
FileDescriptor openOutputRoot(const std::string& path, IoError& error);

// Opens the directory `name` inside `parent`, making it when missing.
FileDescriptor openDirectoryIn(int parent, const std::string& name, IoError& error);

// Opens the directory `relativePath` ("a/b/c", empty for `parent` itself)
// below `parent`, making what is missing, one component at a time.
FileDescriptor openSubdirectory(int parent, std::string_view relativePath, IoError& error);

// Whether a directory stands under `name` in `directory` (a link to one
// does not count).
bool isDirectoryEntry(int directory, const std::string& name);

// One file on its way to its name. Dropped before moveIntoPlace(), it
// leaves nothing behind.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;

    // Creates a new, empty temporary file in `directory` for the name
    // `finalName`.
    bool create(int directory, std::string finalName, IoError& error);
    // Writes all of `bytes`. A write that takes nothing counts as a full
    // disk, so that it cannot go round for ever.
    bool write(const void* bytes, size_t count, IoError& error);
    // Closes the file, which stays under its temporary name. A failed close
    // means its bytes may not all have reached the disk.
    bool close(IoError& error);
    // Hands the open descriptor to a writer that closes it itself; the file
    // stays staged until moveIntoPlace() or discard().
    int takeDescriptor() { return descriptor_.release(); }
    // Closes the file if still open and renames it to its final name over
    // whatever stood there, unless that is a directory. On failure the
    // temporary file is removed.
    bool moveIntoPlace(IoError& error);
    // Removes the temporary file, if any.
    void discard();

    const std::string& finalName() const { return finalName_; }
    bool staged() const { return !temporaryName_.empty(); }

private:
    int directory_ = -1;
    FileDescriptor descriptor_;
    std::string temporaryName_;
    std::string finalName_;
};

// Writes `bytes` as the whole file `name` in `directory` in one step.
bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, IoError& error);

}  // namespace morn
