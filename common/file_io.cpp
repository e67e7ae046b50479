/*
 * Opens regular files and reads them by position, either through a descriptor or through a source
 * that stands in for one. Reads on a region are first cut to its length, then shifted by its
 * offset and passed on. The descriptor loops go on until the count is met, the file ends or an
 * error stops them, and return what was read so far. A caller therefore learns of an error only as
 * a short count.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace morn {

void FileDescriptor::reset(int descriptor) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
}

FileDescriptor openForReading(const char* path) {
    FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) return file;
    struct stat status;
    // Asking the open descriptor rather than the path examines the very file that was opened. On
    // this and the later early return, the destructor of `file` closes it.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileDescriptor();
    // Reads from a regular file never block; clearing the flag keeps it so
    // for whatever the descriptor is handed on to.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FileDescriptor();
    return file;
}

bool openBothForReading(const char* firstPath, FileDescriptor& first, const char* secondPath,
                        FileDescriptor& second) {
    // Each assignment also closes whatever descriptor the caller's object held before.
    first = openForReading(firstPath);
    second = openForReading(secondPath);
    if (first.isOpen() && second.isOpen()) return true;
    first.reset();
    second.reset();
    return false;
}

bool isSameFile(int descriptor, int otherDescriptor) {
    struct stat one, other;
    if (::fstat(descriptor, &one) != 0 || ::fstat(otherDescriptor, &other) != 0) return false;
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int64_t readFully(int fileDescriptor, uint8_t* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fileDescriptor, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR) continue;
        // 0 is the end of the file and a negative result an error; the bytes already read still
        // count.
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int64_t readFullyAt(int fileDescriptor, uint64_t offset, uint8_t* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(fileDescriptor, buffer + done, static_cast<size_t>(count - done),
                              static_cast<off_t>(offset + static_cast<uint64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

int64_t FileRegion::readAt(uint64_t position, uint8_t* buffer, int64_t count) const {
    if (position >= length || count <= 0) return 0;
    uint64_t left = length - position;
    // Comparing with what is left avoids adding position and count, which could overflow. With
    // length 100, position 90 and count 20, 10 bytes are asked for.
    if (static_cast<uint64_t>(count) > left) count = static_cast<int64_t>(left);
    if (source != nullptr) return source->readAt(offset + position, buffer, count);
    return readFullyAt(descriptor, offset + position, buffer, count);
}

uint64_t FileRegion::currentLength() const {
    if (length != kToEndOfFile) return length;
    const uint64_t fileLength = wholeFile(descriptor).length;
    // A file that has shrunk to below the offset gives 0 instead of wrapping round to a huge
    // length.
    return fileLength > offset ? fileLength - offset : 0;
}

FileRegion wholeFile(int descriptor) {
    struct stat status;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0)
        return FileRegion{descriptor, 0, 0};
    return FileRegion{descriptor, 0, static_cast<uint64_t>(status.st_size)};
}

}  // namespace morn
