/*
 * Gathers bytes in a fixed 64 KiB array and empties it through drain(), which either appends to
 * the attached vector or loops on write(2). The first error number sticks until the next attach;
 * from then on drained bytes are dropped, and flush() and close() report false. Attaching closes
 * the previous target first, so its pending bytes still reach it.
 */
#include "output_buffer.h"

#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "io_error.h"

namespace morn {

OutputBuffer::~OutputBuffer() { flush(); }

void OutputBuffer::attach(int fileDescriptor) {
    // close() must run while the old target is still set; its result is lost here, so a caller who
    // needs it calls close() beforehand.
    close();
    memory_ = nullptr;
    fd_ = fileDescriptor;
    makeRoom_ = nullptr;
    errorNumber_ = 0;
    drained_ = 0;
}

void OutputBuffer::attachMemory(std::vector<uint8_t>* memory) {
    close();
    memory_ = memory;
    errorNumber_ = 0;
}

void OutputBuffer::drain() {
    if (memory_ != nullptr) {
        memory_->insert(memory_->end(), data_, data_ + used_);
        used_ = 0;
        return;
    }
    size_t done = 0;
    while (done < used_ && errorNumber_ == 0) {
        if (fd_ < 0) {
            errorNumber_ = EBADF;
            break;
        }
        ssize_t written = ::write(fd_, data_ + done, used_ - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A refused makeRoom_ falls through to the line that reads errno again, so the
            // callback has to leave errno unchanged.
            if (makeRoom_ != nullptr && IoError{errno}.isFullDisk() && makeRoom_(makeRoomContext_)) continue;
            errorNumber_ = errno;
        } else {
            done += static_cast<size_t>(written);
        }
    }
    // After a failure the bytes cannot go anywhere; dropping them keeps the
    // buffer usable so that the caller reaches its error report.
    drained_ += used_;
    used_ = 0;
}

void OutputBuffer::writeAcross(const void* bytes, size_t count) {
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (used_ == kCapacity) drain();
        // With 65530 bytes held and 10 to add, 6 fill the array, drain() empties it, and the next
        // round copies the other 4.
        size_t chunk = kCapacity - used_ < count ? kCapacity - used_ : count;
        std::memcpy(data_ + used_, source, chunk);
        used_ += chunk;
        source += chunk;
        count -= chunk;
    }
}

void OutputBuffer::printf(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    // The length excludes the terminator: 511 characters fit, 512 take the heap path.
    if (static_cast<size_t>(length) < sizeof line) {
        write(line, static_cast<size_t>(length));
        return;
    }
    // Rare: a line longer than the stack buffer (a long file name).
    char* longLine = new char[static_cast<size_t>(length) + 1];
    // The first vsnprintf used up the argument list, so it is started afresh.
    va_start(arguments, format);
    std::vsnprintf(longLine, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    write(longLine, static_cast<size_t>(length));
    delete[] longLine;
}

bool OutputBuffer::flush() {
    if (used_ > 0) drain();
    return errorNumber_ == 0;
}

bool OutputBuffer::close() {
    if (memory_ != nullptr) {
        flush();
        memory_ = nullptr;
        return true;
    }
    if (fd_ < 0) {
        // Without a descriptor, pending bytes are discarded without raising EBADF, unlike in
        // flush().
        used_ = 0;
        return errorNumber_ == 0;
    }
    flush();
    if (::close(fd_) != 0 && errorNumber_ == 0) errorNumber_ = errno;
    fd_ = -1;
    return errorNumber_ == 0;
}

bool flushStandardOutput(OutputBuffer& console, const char* programName) {
    if (console.flush()) return true;
    IoError error{console.errorNumber(), "write error"};
    std::fprintf(stderr, "%s: %s\n", programName, error.message().c_str());
    return false;
}

}  // namespace morn
