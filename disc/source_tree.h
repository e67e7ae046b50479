// A disc as a tree of files, whatever holds it: a directory (a mounted
// disc, or a copy of one), or a disc read in place (an image, a cue sheet,
// a drive; disc_image.h).
//
// Both list a directory's entries in byte order of their names and open a
// file for reading by position, so everything above reads either the same
// way, and a rescue from an image equals the rescue from its files. A file
// is found as a mounted disc shows it: its exact spelling first, else
// without regard to case and version (DiscImage::find).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc_image.h"
#include "file_io.h"

namespace morn {

struct SourceEntry {
    std::string name;
    bool isDirectory;
    bool isRegular;
};

// A file of the source, open for reading.
struct SourceFile {
    FileDescriptor descriptor;  // of a file in a directory; none on a disc image
    FileRegion region;          // the file, read by position
    // The size its directory gives it. On a damaged disc that may be more
    // than the disc holds, and the region is then shorter: the file is cut
    // short, and what lies past the disc's end is not there to read.
    uint64_t recordedSize = 0;

    bool isOpen() const { return region.isOpen(); }
    bool cutShort() const { return recordedSize > region.length; }
};

// What tells one file of a source from another: the device and inode of a
// file in a directory, the first sector and length of a file on a disc.
// Two names of one file (hard links, or entries of a disc that give the
// same extent) have one identity.
struct FileIdentity {
    uint64_t where = 0;
    uint64_t which = 0;

    bool operator==(const FileIdentity&) const = default;
};

class SourceTree {
public:
    virtual ~SourceTree() = default;
    // The entries of `directory` ("" for the top) in byte order of their
    // names; false when it cannot be read.
    virtual bool list(const std::string& directory, std::vector<SourceEntry>& entries) const = 0;
    // The regular file `name` in `directory`, not through a link; not open
    // when it cannot be opened.
    virtual SourceFile open(const std::string& directory, const std::string& name) const = 0;
    // The identity of the regular file `name` in `directory`, found as
    // open() finds it; false when there is none, or the source cannot tell.
    virtual bool identify(const std::string& directory, const std::string& name,
                          FileIdentity& identity) const {
        (void)directory, (void)name, (void)identity;
        return false;
    }
};

// A directory, open as `root`, which the caller keeps open. Nothing is
// followed through a symbolic link, and a FIFO never blocks an open.
class DirectorySource final : public SourceTree {
public:
    explicit DirectorySource(int root) : root_(root) {}
    bool list(const std::string& directory, std::vector<SourceEntry>& entries) const override;
    SourceFile open(const std::string& directory, const std::string& name) const override;
    bool identify(const std::string& directory, const std::string& name,
                  FileIdentity& identity) const override;

private:
    int root_;
};

// Opens the directory `relativePath` below `root` for reading, one
// component at a time and never through a link; none on failure.
FileDescriptor openSourceDirectory(int root, const std::string& relativePath);

// Opens the regular file `name` in `directory` (none: nothing opens) for
// reading, not through a link and without blocking on a FIFO; none on
// failure.
FileDescriptor openSourceFile(int directory, const std::string& name);

// A disc read in place; the caller keeps `disc`.
class DiscSource final : public SourceTree {
public:
    explicit DiscSource(const DiscImage& disc) : disc_(disc) {}
    bool list(const std::string& directory, std::vector<SourceEntry>& entries) const override;
    SourceFile open(const std::string& directory, const std::string& name) const override;
    bool identify(const std::string& directory, const std::string& name,
                  FileIdentity& identity) const override;

private:
    const DiscImage& disc_;
};

}  // namespace morn
