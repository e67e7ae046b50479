// A program's input named inside a disc image; see disc_path.h.
#include "disc_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "io_error.h"

namespace morn {

bool isDiscPath(const std::string& argument, DiscPath& where) {
    struct stat status;
    if (::stat(argument.c_str(), &status) == 0) return false;
    for (size_t colon = argument.find(':'); colon != std::string::npos;
         colon = argument.find(':', colon + 1)) {
        std::string image = argument.substr(0, colon);
        // A character device or a FIFO is no disc, and opening a FIFO
        // would wait for a writer.
        if (!image.empty() && ::stat(image.c_str(), &status) == 0 &&
            (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
            where.image = std::move(image);
            where.inside = argument.substr(colon + 1);
            return true;
        }
    }
    return false;
}

bool DiscInputs::openFile(const DiscPath& where, FileRegion& region, std::string& problem, bool* missing,
                          std::string* name) {
    if (missing != nullptr) *missing = false;
    const DiscImage* disc = nullptr;
    for (const std::unique_ptr<DiscImage>& open : discs_) {
        if (open->path() == where.image) disc = open.get();
    }
    if (disc == nullptr) {
        std::string refusal;
        std::unique_ptr<DiscImage> opened = DiscImage::open(where.image, refusal);
        if (opened == nullptr) {
            problem = where.image + " " + refusal;
            return false;
        }
        disc = opened.get();
        discs_.push_back(std::move(opened));
    }
    // The top of the disc, named by nothing after the colon, is shown as
    // "/", as a file at the top is ("disc.iso:/pict.idx"): never "disc.iso::".
    const std::string shown = where.image + ":" + (where.inside.empty() ? "/" : where.inside);
    const DiscEntry* entry = disc->find(where.inside);
    if (entry == nullptr || entry->kind != DiscEntryKind::File) {
        // The top of the disc is no entry of its own, but a directory all the same.
        const bool directory = entry != nullptr ? entry->kind == DiscEntryKind::Directory
                                                : where.inside.find_first_not_of('/') == std::string::npos;
        if (missing != nullptr) *missing = entry == nullptr && !directory;
        int errorNumber = directory ? EISDIR : entry == nullptr ? ENOENT : ENODEV;
        IoError error{errorNumber, "cannot open", shown};
        if (entry != nullptr && !directory) error.explanation = "not a regular file";
        problem = error.message();
        return false;
    }
    region = disc->region(*entry);
    if (name != nullptr) *name = entry->name;
    return true;
}

}  // namespace morn
