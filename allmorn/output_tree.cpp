// The output tree; see output_tree.h.
#include "output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace morn::all {

namespace {

// Temporary names are unique within the run; the process id keeps two runs
// apart, and the leading dot keeps them out of the way of a reader.
std::atomic<uint64_t> temporaryCounter{0};

// The counter is atomic, so threads can ask at once. Process 4321 gets ".allmorn-4321-0.tmp", then
// ".allmorn-4321-1.tmp".
std::string temporaryName() {
    static const std::string prefix = ".allmorn-" + std::to_string(::getpid()) + "-";
    return prefix + std::to_string(temporaryCounter++) + ".tmp";
}

// Returns false so that callers can return its result directly. It reads errno, so call it
// straight after the failed call; an errno of 0 becomes EIO, because 0 would make failed() say
// that nothing went wrong.
bool fail(WriteFailure& failure, std::string what) {
    failure.errorNumber = errno != 0 ? errno : EIO;
    failure.what = std::move(what);
    return false;
}

// Opens the directory `name` in `parent`, making it first when missing; a
// link standing in its place is removed, not followed.
int openOneLevel(int parent, const std::string& name, WriteFailure& failure) {
    // The first attempt may remove a link; the second then makes a real directory in its place and
    // opens it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            fail(failure, "cannot create directory " + name);
            return -1;
        }
        int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        // The calls below may change errno, and the failure reported should be that of the open.
        int openError = errno;
        struct stat status;
        if (attempt == 0 && ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode) && ::unlinkat(parent, name.c_str(), 0) == 0) {
            continue;
        }
        errno = openError;
        fail(failure, "cannot open directory " + name);
        return -1;
    }
    return -1;
}

}  // namespace

bool WriteFailure::stopsTheRun() const {
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EROFS || errorNumber == EIO;
}

std::string WriteFailure::message() const { return what + ": " + std::strerror(errorNumber); }

int openOutputRoot(const std::string& path, WriteFailure& failure) {
    std::string prefix;
    // Makes each prefix that ends before a slash, then the whole path: "out/a/b" gives "out",
    // "out/a" and "out/a/b". Starting at 1 keeps a leading slash from yielding an empty prefix.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        prefix.assign(path, 0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            fail(failure, "cannot create " + prefix);
            return -1;
        }
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(failure, "cannot open " + path);
    return fd;
}

int openSubdirectory(int parent, std::string_view relativePath, WriteFailure& failure) {
    // Works on a duplicate, so the caller keeps its own descriptor of the parent, and an empty
    // path also yields a new one to close.
    FileDescriptor current(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        fail(failure, "cannot open directory");
        return -1;
    }
    size_t start = 0;
    while (start < relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string_view::npos) slash = relativePath.size();
        std::string name(relativePath.substr(start, slash - start));
        start = slash + 1;
        // Leading, doubled and trailing slashes give empty names: "a//b/" opens "a", then "b".
        if (name.empty()) continue;
        // openOneLevel runs before reset, so the level above is still open while the one below is
        // made.
        current.reset(openOneLevel(current.get(), name, failure));
        if (!current.isOpen()) return -1;
    }
    return current.release();
}

PendingFile::~PendingFile() { discard(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory_(other.directory_),
      fd_(std::move(other.fd_)),
      tempName_(std::move(other.tempName_)),
      finalName_(std::move(other.finalName_)) {
    // A moved-from string need not be empty; left filled, it would make the other object's
    // destructor unlink the file that this one now owns.
    other.tempName_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        // Must come before the members are overwritten, or the temporary file held so far would
        // stay on the disc.
        discard();
        directory_ = other.directory_;
        fd_ = std::move(other.fd_);
        tempName_ = std::move(other.tempName_);
        finalName_ = std::move(other.finalName_);
        other.tempName_.clear();
    }
    return *this;
}

// Only the number of the directory descriptor is kept, so the caller must leave it open until
// commit() or discard().
bool PendingFile::create(int directory, std::string finalName, WriteFailure& failure) {
    discard();
    directory_ = directory;
    finalName_ = std::move(finalName);
    std::string name = temporaryName();
    fd_.reset(::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_.isOpen()) return fail(failure, "cannot create " + finalName_);
    // Set only once the file exists: O_EXCL fails on a name already taken, and discard() must not
    // unlink a file that was not made here.
    tempName_ = std::move(name);
    return true;
}

bool PendingFile::writeAll(const void* bytes, size_t count, WriteFailure& failure) {
    const char* next = static_cast<const char*>(bytes);
    // write may take fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on with the
    // other 5904. An interrupted call is repeated.
    while (count > 0) {
        ssize_t written = ::write(fd_.get(), next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(failure, "cannot write " + finalName_);
        }
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool PendingFile::finish(WriteFailure& failure) {
    // Nothing is open after an earlier finish() or takeDescriptor(), and commit() must still be
    // able to go on to the rename.
    if (!fd_.isOpen()) return true;
    // Closed here rather than by the owner, because a failed close means
    // the file's bytes may not all have reached the disc.
    int result = ::close(fd_.release());
    if (result != 0) return fail(failure, "cannot write " + finalName_);
    return true;
}

bool PendingFile::commit(WriteFailure& failure) {
    if (!finish(failure)) return false;
    // Both names are in one directory, so the rename stays within a file system and replaces the
    // target in one step. If it fails, tempName_ stays set and discard() can still remove the
    // file.
    if (::renameat(directory_, tempName_.c_str(), directory_, finalName_.c_str()) != 0) {
        return fail(failure, "cannot write " + finalName_);
    }
    tempName_.clear();
    return true;
}

// Can be called in any state and repeatedly: after a commit the temporary name is empty and
// nothing is unlinked.
void PendingFile::discard() {
    fd_.reset();
    if (!tempName_.empty()) ::unlinkat(directory_, tempName_.c_str(), 0);
    tempName_.clear();
}

bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, WriteFailure& failure) {
    PendingFile file;
    // Stops at the first failure; the destructor of `file` then removes what was written.
    return file.create(directory, name, failure) && file.writeAll(bytes.data(), bytes.size(), failure) &&
           file.commit(failure);
}

}  // namespace morn::all
