// The disc being rescued; see source_tree.h.
#include "source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "scanner.h"

namespace morn::all {

// False means that the directory could not be opened or read as a stream, and `entries` is then as
// it was. Otherwise the entries are appended, and the whole vector is sorted, including anything
// it held before.
bool DirectorySource::list(const std::string& path, std::vector<SourceEntry>& entries) const {
    FileDescriptor directory = openSourceDirectory(root_, path);
    if (!directory.isOpen()) return false;
    // The stream takes the descriptor over only once it is made.
    DIR* stream = ::fdopendir(directory.get());
    if (stream == nullptr) return false;
    // From here closedir() closes the descriptor, so the FileDescriptor must give it up or it
    // would be closed twice. The bare number stays valid for fstatat() until then.
    const int descriptor = directory.release();
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // A link is described as itself, so it is listed as neither a directory nor a regular
        // file. An entry that cannot be examined is left out.
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({name, S_ISDIR(status.st_mode), S_ISREG(status.st_mode)});
    }
    ::closedir(stream);
    // readdir() promises no order; std::string compares bytes as unsigned, which gives the byte
    // order the scan relies on.
    std::sort(entries.begin(), entries.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.name < b.name; });
    return true;
}

SourceFile DirectorySource::open(const std::string& directory, const std::string& name) const {
    SourceFile file;
    // The directory's descriptor is a temporary that lives to the end of this statement, long
    // enough for the file to be opened relative to it.
    file.descriptor = openSourceFile(openSourceDirectory(root_, directory).get(), name);
    if (file.descriptor.isOpen()) file.region = fileToItsEnd(file.descriptor.get());
    return file;
}

// Needs no sort, as the disc's entries are already in byte order. An entry that is neither
// directory nor file has both flags false.
bool DiscSource::list(const std::string& path, std::vector<SourceEntry>& entries) const {
    const std::vector<DiscEntry>* listed = disc_.directory(path);
    if (listed == nullptr) return false;
    for (const DiscEntry& entry : *listed) {
        entries.push_back(
            {entry.name, entry.kind == DiscEntryKind::Directory, entry.kind == DiscEntryKind::File});
    }
    return true;
}

SourceFile DiscSource::open(const std::string& directory, const std::string& name) const {
    SourceFile file;
    const std::vector<DiscEntry>* listed = disc_.directory(directory);
    if (listed == nullptr) return file;
    // The entries are in byte order of their names, and a directory of a
    // disc may hold thousands.
    auto entry = std::lower_bound(listed->begin(), listed->end(), name,
                                  [](const DiscEntry& a, const std::string& b) { return a.name < b; });
    // lower_bound gives the first name not less than the one sought, which may be a later name or
    // the end, so equality is checked here. Without a match the region stays as it was made.
    if (entry != listed->end() && entry->name == name && entry->kind == DiscEntryKind::File)
        file.region = disc_.region(*entry);
    return file;
}

}  // namespace morn::all
