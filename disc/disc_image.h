// A disc read in place, with no mount: an ISO 9660 image (made with dd
// or ddrescue, or a USB stick that holds one), a cue sheet with its raw
// .bin, or a CD-ROM drive.
//
// An image file is read by position from its own descriptor; a cue sheet
// and a drive through libcdio (DriverSectors). Opening reads the whole
// directory tree (readDiscTree); a file of the disc is then a FileRegion of
// its sectors, which the format readers read as they read any file.
//
// A user names a file of the disc as a mount would show it: names match
// without regard to case, and without the ";1" version of plain ISO 9660
// names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disc_sectors.h"
#include "file_io.h"
#include "iso9660_tree.h"

namespace morn {

enum class DiscKind { ImageFile, CueSheet, Drive };

class DiscImage {
public:
    // Opens `path`, which is no directory, as a disc. On failure, none, and
    // `refusal` says why in words that follow the path: "is not a directory
    // or a disc image ...", "is a CD-ROM drive with no disc in it".
    static std::unique_ptr<DiscImage> open(const std::string& path, std::string& refusal);

    const std::string& path() const { return path_; }
    // The files the disc is read from: the one named first, then, for a
    // cue sheet, the sheet if a .bin was named, and the files it reads.
    const std::vector<std::string>& files() const { return files_; }
    const DiscTree& tree() const { return tree_; }
    // What the disc is, for a report: "ISO 9660 image, Joliet names, volume
    // \"ENCYCLOPAEDIA\"".
    std::string description() const;

    // The entries of the directory `path` ("" for the top) in byte order of
    // their names, as the tree gives them; none when it was not read.
    const std::vector<DiscEntry>* directory(const std::string& path) const;
    // The entry at `path` ("DATA/TEXT/ITEM.DAT"), matched component by
    // component without regard to case or version; none when there is
    // none; a name spelt exactly as on the disc is that entry, even beside
    // another spelling of it. `shownPath` gets its path as the tree spells it.
    const DiscEntry* find(const std::string& path, std::string* shownPath = nullptr) const;
    // The bytes of the file `entry`, read in place: no more than the disc
    // holds of it, whatever its record claims.
    FileRegion region(const DiscEntry& entry) const;

private:
    DiscImage() = default;

    std::string path_;
    std::vector<std::string> files_;
    DiscKind kind_ = DiscKind::ImageFile;
    std::string trackMode_;  // of a cue sheet's data track: "mode 1", "mode 2"
    FileDescriptor file_;    // the image file, for an image
    std::unique_ptr<DiscSectors> sectors_;
    DiscTree tree_;
};

// Whether `name` is the name `wanted` of a file on a disc: the same
// without regard to ASCII case, the version of a plain ISO 9660 name left
// off.
bool sameDiscName(const std::string& name, const std::string& wanted);

}  // namespace morn
