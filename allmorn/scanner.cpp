// Finding the archives of a disc; see scanner.h.
#include "scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compound_file.h"
#include "file_io.h"

namespace morn::all {

namespace {

bool sameWithoutCase(const std::string& name, const char* wanted) {
    return ::strcasecmp(name.c_str(), wanted) == 0;
}

struct Entry {
    std::string name;
    bool isDirectory;
    bool isRegular;
};

// The directory's entries in byte order of their names; false when it
// cannot be read.
bool listDirectory(int directory, std::vector<Entry>& entries) {
    FileDescriptor listing(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    if (!listing.isOpen()) return false;
    // The stream takes the descriptor over only once it is made.
    DIR* stream = ::fdopendir(listing.get());
    if (stream == nullptr) return false;
    listing.release();
    while (dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({name, S_ISDIR(status.st_mode), S_ISREG(status.st_mode)});
    }
    ::closedir(stream);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

bool isCompoundFile(int directory, const std::string& name) {
    FileDescriptor file(openSourceFile(directory, name));
    return file.isOpen() && cfbHasSignature(fileToItsEnd(file.get()));
}

const Entry* findFile(const std::vector<Entry>& entries, const char* wanted) {
    for (const Entry& entry : entries) {
        if (entry.isRegular && sameWithoutCase(entry.name, wanted)) return &entry;
    }
    return nullptr;
}

void addArchive(ScanResult& result, ArchiveKind kind, const std::string& path,
                const std::vector<Entry>& entries, const char* indexName, const char* dataName) {
    const Entry* index = findFile(entries, indexName);
    const Entry* data = findFile(entries, dataName);
    if (index != nullptr && data != nullptr) result.archives.push_back({kind, path, index->name, data->name});
}

void scanDirectory(int directory, const std::string& path, int depth, int maxDepth, ScanResult& result) {
    std::vector<Entry> entries;
    if (!listDirectory(directory, entries)) {
        result.problems.push_back("cannot read directory " + (path.empty() ? "." : path));
        return;
    }
    addArchive(result, ArchiveKind::Pictures, path, entries, "pict.idx", "pict.dat");
    addArchive(result, ArchiveKind::Items, path, entries, "itemloc.dat", "item.dat");
    for (const Entry& entry : entries) {
        if (entry.isRegular && isCompoundFile(directory, entry.name)) {
            result.archives.push_back({ArchiveKind::Compound, path, entry.name, ""});
        }
    }
    for (const Entry& entry : entries) {
        if (!entry.isDirectory) continue;
        std::string childPath = joinPath(path, entry.name);
        if (depth + 1 > maxDepth) {
            result.problems.push_back("not scanned, deeper than " + std::to_string(maxDepth) +
                                      " levels: " + childPath);
            continue;
        }
        FileDescriptor child(
            ::openat(directory, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.isOpen()) {
            result.problems.push_back("cannot read directory " + childPath);
            continue;
        }
        scanDirectory(child.get(), childPath, depth + 1, maxDepth, result);
    }
}

}  // namespace

std::string joinPath(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

ScanResult scanSource(int sourceDirectory, int maxDepth) {
    ScanResult result;
    scanDirectory(sourceDirectory, "", 0, maxDepth, result);
    return result;
}

FileDescriptor openSourceDirectory(int root, const std::string& relativePath) {
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    size_t start = 0;
    while (current.isOpen() && start < relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string::npos) slash = relativePath.size();
        std::string name = relativePath.substr(start, slash - start);
        start = slash + 1;
        if (name.empty()) continue;
        current.reset(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

FileDescriptor openSourceFile(int directory, const std::string& name) {
    if (directory < 0) return FileDescriptor();
    FileDescriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) return file;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor();
    return file;
}

}  // namespace morn::all
