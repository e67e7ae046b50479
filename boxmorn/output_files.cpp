// Directories and files of the output tree; see output_files.h.
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace morn::box {

namespace {

// A few tries are plenty: the names carry the process id and a count, and
// a clash needs an entry of that very name in the directory.
constexpr int kTemporaryNameTries = 100;

bool isSymbolicLink(int directory, const std::string& name) {
    struct stat status;
    return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

FileDescriptor openDirectory(int parent, const std::string& name) {
    return FileDescriptor(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
}

}  // namespace

FileDescriptor enterDirectory(int parent, const std::string& name) {
    if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return FileDescriptor();
    FileDescriptor directory = openDirectory(parent, name);
    if (directory.isOpen() || (errno != ELOOP && errno != ENOTDIR)) return directory;
    if (!isSymbolicLink(parent, name)) {
        errno = ENOTDIR;  // a file or something else of that name is in the way
        return directory;
    }
    if (unlinkat(parent, name.c_str(), 0) != 0) return directory;
    if (mkdirat(parent, name.c_str(), 0777) != 0) return FileDescriptor();
    return openDirectory(parent, name);
}

bool beginFile(int directory, unsigned& serial, PendingFile& pending) {
    pending.directory = directory;
    for (int attempt = 0; attempt < kTemporaryNameTries; attempt++) {
        pending.temporaryName =
            ".boxmorn-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
        pending.file.reset(openat(directory, pending.temporaryName.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (pending.file.isOpen()) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool appendToFile(PendingFile& pending, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(pending.file.get(), bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool finishFile(PendingFile& pending, const std::string& name) {
    // close reports the write errors that only show when the data leaves.
    bool closed = close(pending.file.release()) == 0;
    if (closed && isDirectoryEntry(pending.directory, name)) {
        errno = EISDIR;
        closed = false;
    }
    // Removing first makes the rename a plain one: ext4 writes a file renamed
    // over another out at once, which a fresh export never waits for.
    if (closed && (unlinkat(pending.directory, name.c_str(), 0) == 0 || errno == ENOENT) &&
        renameat(pending.directory, pending.temporaryName.c_str(), pending.directory, name.c_str()) == 0)
        return true;
    int error = errno;
    unlinkat(pending.directory, pending.temporaryName.c_str(), 0);
    errno = error;
    return false;
}

void abandonFile(PendingFile& pending) {
    int error = errno;
    pending.file.reset();
    unlinkat(pending.directory, pending.temporaryName.c_str(), 0);
    errno = error;
}

bool isDirectoryEntry(int directory, const std::string& name) {
    struct stat status;
    return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace morn::box
