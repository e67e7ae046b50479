// A program's input named inside a disc image: "IMAGE:PATH".
//
// People rescuing a CD hold an image of it (disc.iso, disc.cue with its
// .bin) or the drive (/dev/sr0), often with no way to mount it, so
// pixmorn, litmorn and boxmorn take "disc.iso:DATA/PICT" where they take a
// path. A path as given always wins: an argument that names anything at all
// is that thing, so a file literally named "a:b" keeps working and no
// existing command line changes its meaning. Only an argument that names
// nothing, and whose text up to one of its ':' names an existing file that
// is no directory (an image file or a block device), is read inside that
// disc; the first such ':' counts, so an image in a directory whose name
// holds a ':' is still found.
//
// The path inside matches as DiscImage::find matches it: without regard to
// case or ";1" version, "" or "/" for the top.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disc_image.h"
#include "file_io.h"

namespace morn {

struct DiscPath {
    std::string image;   // the image file, cue sheet or drive
    std::string inside;  // the path inside it, as typed
};

// Whether `argument` names a place inside a disc rather than a path of its
// own (see above); `where` then gets its two halves.
bool isDiscPath(const std::string& argument, DiscPath& where);

// The place that `path`, a path made from the argument `disc` came from
// (its directory's with a file's name after it), names on the same disc.
inline DiscPath onSameDisc(const DiscPath& disc, const std::string& path) {
    return DiscPath{disc.image, path.substr(disc.image.size() + 1)};
}

// The discs that a program's inputs lie on, each opened once however many
// files are read from it, and kept open as long as the regions read from
// them are.
class DiscInputs {
public:
    // The file `where.inside` of the disc `where.image`, read in place, as
    // `region`; `name` (when given) gets its name as the disc spells it, as
    // a mount would show it. False when the disc cannot be opened or holds
    // no such file: `problem` says why, in words that follow "PROGRAM: ",
    // and `missing` whether it was the file that was not there (the disc
    // itself opened).
    bool openFile(const DiscPath& where, FileRegion& region, std::string& problem, bool* missing = nullptr,
                  std::string* name = nullptr);

private:
    std::vector<std::unique_ptr<DiscImage>> discs_;
};

}  // namespace morn
