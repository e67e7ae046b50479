// Finding the archives of a disc; see scanner.h.
#include "scanner.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compound_file.h"
#include "file_io.h"
#include "source_tree.h"

namespace morn::all {

namespace {

// strcasecmp ignores case, so "PICT.IDX" on a disc matches the wanted "pict.idx".
bool sameWithoutCase(const std::string& name, const char* wanted) {
    return ::strcasecmp(name.c_str(), wanted) == 0;
}

// The kind is decided by the signature in the file's contents, so the extension plays no part. A
// file that cannot be opened counts as no compound file and adds nothing to the scan's problems.
bool isCompoundFile(const SourceTree& source, const std::string& directory, const std::string& name) {
    SourceFile file = source.open(directory, name);
    return file.isOpen() && cfbHasSignature(file.region);
}

// The first match in listing order wins when two names differ only in case. The result points into
// `entries`, so it holds only while that vector lives unchanged.
const SourceEntry* findFile(const std::vector<SourceEntry>& entries, const char* wanted) {
    for (const SourceEntry& entry : entries) {
        if (entry.isRegular && sameWithoutCase(entry.name, wanted)) return &entry;
    }
    return nullptr;
}

// Both halves must be in the same directory; a lone index or data file adds nothing. The names
// stored are the disc's own spellings, which a file system that minds case needs to open them.
void addArchive(ScanResult& result, ArchiveKind kind, const std::string& path,
                const std::vector<SourceEntry>& entries, const char* indexName, const char* dataName) {
    const SourceEntry* index = findFile(entries, indexName);
    const SourceEntry* data = findFile(entries, dataName);
    if (index != nullptr && data != nullptr) result.archives.push_back({kind, path, index->name, data->name});
}

void scanDirectory(const SourceTree& source, const std::string& path, int depth, int maxDepth,
                   ScanResult& result) {
    std::vector<SourceEntry> entries;
    // A failed listing ends this branch only: it is noted and the caller goes on with the next
    // directory. The root's path is empty, so the message shows it as ".".
    if (!source.list(path, entries)) {
        result.problems.push_back("cannot read directory " + (path.empty() ? "." : path));
        return;
    }
    addArchive(result, ArchiveKind::Pictures, path, entries, "pict.idx", "pict.dat");
    addArchive(result, ArchiveKind::Items, path, entries, "itemloc.dat", "item.dat");
    for (const SourceEntry& entry : entries) {
        if (entry.isRegular && isCompoundFile(source, path, entry.name)) {
            result.archives.push_back({ArchiveKind::Compound, path, entry.name, ""});
        }
    }
    for (const SourceEntry& entry : entries) {
        if (!entry.isDirectory) continue;
        std::string childPath = joinPath(path, entry.name);
        // The root has depth 0. With a maxDepth of 2, "a/b" is still scanned and "a/b/c" is
        // reported as a problem, not dropped in silence.
        if (depth + 1 > maxDepth) {
            result.problems.push_back("not scanned, deeper than " + std::to_string(maxDepth) +
                                      " levels: " + childPath);
            continue;
        }
        scanDirectory(source, childPath, depth + 1, maxDepth, result);
    }
}

}  // namespace

// An empty directory stands for the root, so the result gets no leading slash and stays relative.
std::string joinPath(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

ScanResult scanSource(const SourceTree& source, int maxDepth) {
    ScanResult result;
    scanDirectory(source, "", 0, maxDepth, result);
    return result;
}

// Opens one component at a time because O_NOFOLLOW guards only the last component of a path; this
// way a symbolic link is refused at each level. Empty components are skipped, so "a//b" opens "a",
// then "b". A failed step ends the loop and returns a closed descriptor.
FileDescriptor openSourceDirectory(int root, const std::string& relativePath) {
    // A duplicate leaves `root` to the caller, and gives an empty path a descriptor of its own.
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
    // A closed descriptor from a failed directory open ends here. AT_FDCWD is negative too, so a
    // name is not looked up in the working directory.
    if (directory < 0) return FileDescriptor();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could tell that it
    // is no regular file.
    FileDescriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) return file;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor();
    return file;
}

}  // namespace morn::all
