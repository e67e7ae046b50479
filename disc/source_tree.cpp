// A disc as a tree of files; see source_tree.h.
#include "source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "relative_path.h"

namespace morn {

// Serves one listing, opening and identity interface from two sources: a directory tree reached
// through descriptors, and a disc image whose tree is already in memory. For a directory, each
// call walks down afresh from the root descriptor, so no state is kept between calls and the root
// must stay open throughout. For a disc, the calls look entries up in the image's tree and only
// open() asks for a region of its sectors. Failure shows as false or as a SourceFile that is not
// open.
FileDescriptor openSourceDirectory(int root, const std::string& relativePath) {
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    while (current.isOpen() && start < relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string::npos) slash = relativePath.size();
        std::string name = relativePath.substr(start, slash - start);
        start = slash + 1;
        // Leading, doubled and trailing slashes give empty names: "/DATA//TEXT" opens DATA, then
        // TEXT, still below root.
        if (name.empty()) continue;
        // O_NOFOLLOW refuses a link only in the last component of a path, hence one openat for
        // each name. The new descriptor is opened before reset() gives up its parent, and a
        // failure ends the loop.
        current.reset(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

FileDescriptor openSourceFile(int directory, const std::string& name) {
    if (directory < 0) return FileDescriptor();
    FileDescriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) return file;
    struct stat status;
    // Checks the file actually opened, so a rename in between cannot change the answer.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor();
    return file;
}

bool DirectorySource::list(const std::string& path, std::vector<SourceEntry>& entries) const {
    FileDescriptor directory = openSourceDirectory(root_, path);
    if (!directory.isOpen()) return false;
    // The stream takes the descriptor over only once it is made.
    DIR* stream = ::fdopendir(directory.get());
    if (stream == nullptr) return false;
    // From here closedir() closes the descriptor; leaving it owned here too would close it twice.
    const int descriptor = directory.release();
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        // A symbolic link is described itself, so both its flags are false. An entry that cannot
        // be examined is left out without failing the list.
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({name, S_ISDIR(status.st_mode), S_ISREG(status.st_mode)});
    }
    ::closedir(stream);
    std::sort(entries.begin(), entries.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.name < b.name; });
    return true;
}

SourceFile DirectorySource::open(const std::string& directory, const std::string& name) const {
    SourceFile file;
    // The temporary directory descriptor lives until this statement ends, long enough for the
    // openat inside.
    file.descriptor = openSourceFile(openSourceDirectory(root_, directory).get(), name);
    if (file.descriptor.isOpen()) {
        file.region = fileToItsEnd(file.descriptor.get());
        file.recordedSize = file.region.currentLength();
    }
    return file;
}

bool DirectorySource::identify(const std::string& directory, const std::string& name,
                               FileIdentity& identity) const {
    FileDescriptor parent = openSourceDirectory(root_, directory);
    struct stat status;
    if (!parent.isOpen() || ::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return false;
    identity = FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

bool DiscSource::list(const std::string& path, std::vector<SourceEntry>& entries) const {
    const std::vector<DiscEntry>* listed = disc_.directory(path);
    if (listed == nullptr) return false;
    for (const DiscEntry& entry : *listed) {
        // An entry of kind Other gets both flags false.
        entries.push_back(
            {entry.name, entry.kind == DiscEntryKind::Directory, entry.kind == DiscEntryKind::File});
    }
    return true;
}

SourceFile DiscSource::open(const std::string& directory, const std::string& name) const {
    SourceFile file;
    const DiscEntry* entry = disc_.find(joinPath(directory, name));
    if (entry != nullptr && entry->kind == DiscEntryKind::File) {
        file.region = disc_.region(*entry);
        // Kept apart from the region's length so that cutShort() can compare them.
        file.recordedSize = entry->size;
    }
    return file;
}

bool DiscSource::identify(const std::string& directory, const std::string& name,
                          FileIdentity& identity) const {
    const DiscEntry* entry = disc_.find(joinPath(directory, name));
    if (entry == nullptr || entry->kind != DiscEntryKind::File) return false;
    // Size counts as well as place: {22, 11} and {22, 10000} start at one sector but are different
    // files.
    identity = FileIdentity{entry->firstSector, entry->size};
    return true;
}

}  // namespace morn
