// Directories and staged files of an output tree; see output_tree.h.
#include "output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace morn {

namespace {

// A few tries are plenty: the names carry the process id and a count, and
// a clash needs a leftover of that very name in the directory.
constexpr int kTemporaryNameTries = 100;

std::atomic<uint64_t> temporaryCounter{0};

std::string temporaryPrefixFor(std::string_view program) {
    std::string prefix = ".";
    prefix += program;
    prefix += '-';
    prefix += std::to_string(::getpid());
    prefix += '-';
    return prefix;
}

// ".PROGRAM-PID-", made once rather than for every file: an export of many
// small streams spends its time in system calls.
std::string& temporaryPrefix() {
    static std::string prefix = temporaryPrefixFor("morn");
    return prefix;
}

std::string nextTemporaryName() { return temporaryPrefix() + std::to_string(temporaryCounter++) + ".tmp"; }

bool isSymbolicLink(int directory, const std::string& name) {
    struct stat status;
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

int openDirectoryEntry(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

void setStagingProgramName(std::string_view program) { temporaryPrefix() = temporaryPrefixFor(program); }

bool makeDirectoriesAlong(const std::string& path, IoError& error) {
    std::string prefix;
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        prefix.assign(path, 0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return error.set("cannot create", prefix);
    }
    return true;
}

FileDescriptor openOutputRoot(const std::string& path, IoError& error) {
    if (!makeDirectoriesAlong(path, error)) return FileDescriptor();
    FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) error.set("cannot open", path);
    return directory;
}

FileDescriptor openDirectoryIn(int parent, const std::string& name, IoError& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error.set("cannot create directory", name);
            return FileDescriptor();
        }
        FileDescriptor directory(openDirectoryEntry(parent, name));
        if (directory.isOpen()) return directory;
        const int openError = errno;
        if (attempt == 0 && isSymbolicLink(parent, name)) {
            if (::unlinkat(parent, name.c_str(), 0) == 0) continue;
        } else {
            // O_NOFOLLOW's ELOOP means a link, and that one was just removed.
            errno = openError == ELOOP ? ENOTDIR : openError;
        }
        error.set("cannot open directory", name);
        return FileDescriptor();
    }
    return FileDescriptor();
}

FileDescriptor openSubdirectory(int parent, std::string_view relativePath, IoError& error) {
    FileDescriptor current(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        error.set("cannot open directory");
        return current;
    }
    size_t start = 0;
    while (start < relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string_view::npos) slash = relativePath.size();
        std::string name(relativePath.substr(start, slash - start));
        start = slash + 1;
        if (name.empty()) continue;
        current = openDirectoryIn(current.get(), name, error);
        if (!current.isOpen()) return current;
    }
    return current;
}

bool isDirectoryEntry(int directory, const std::string& name) {
    struct stat status;
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : directory_(other.directory_),
      descriptor_(std::move(other.descriptor_)),
      temporaryName_(std::move(other.temporaryName_)),
      finalName_(std::move(other.finalName_)) {
    other.temporaryName_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        directory_ = other.directory_;
        descriptor_ = std::move(other.descriptor_);
        temporaryName_ = std::move(other.temporaryName_);
        finalName_ = std::move(other.finalName_);
        other.temporaryName_.clear();
    }
    return *this;
}

bool StagedFile::create(int directory, std::string finalName, IoError& error) {
    discard();
    directory_ = directory;
    finalName_ = std::move(finalName);
    for (int attempt = 0; attempt < kTemporaryNameTries; attempt++) {
        std::string name = nextTemporaryName();
        descriptor_.reset(
            ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (descriptor_.isOpen()) {
            temporaryName_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) break;
    }
    return error.set("cannot create", finalName_);
}

bool StagedFile::write(const void* bytes, size_t count, IoError& error) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = ::write(descriptor_.get(), next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return error.set("cannot write", finalName_);
        }
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedFile::close(IoError& error) {
    if (!descriptor_.isOpen()) return true;
    // Closed here rather than by the destructor, because only close reports
    // the write errors that show when the data leaves.
    if (::close(descriptor_.release()) != 0) return error.set("cannot write", finalName_);
    return true;
}

bool StagedFile::moveIntoPlace(IoError& error) {
    // Renamed over the old file rather than after removing it, so that the
    // name never stands empty; a directory there makes the rename fail with
    // EISDIR and stays.
    if (!close(error)) {
        discard();
        return false;
    }
    if (::renameat(directory_, temporaryName_.c_str(), directory_, finalName_.c_str()) != 0) {
        error.set("cannot write", finalName_);
        discard();
        return false;
    }
    temporaryName_.clear();
    return true;
}

void StagedFile::discard() {
    const int savedErrno = errno;
    descriptor_.reset();
    if (!temporaryName_.empty()) ::unlinkat(directory_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
    errno = savedErrno;
}

bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, IoError& error) {
    StagedFile file;
    return file.create(directory, name, error) && file.write(bytes.data(), bytes.size(), error) &&
           file.moveIntoPlace(error);
}

}  // namespace morn
