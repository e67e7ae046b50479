// Reading the programs' input files.
//
// Every input is a regular file: records are found by seeking, and a
// directory, a FIFO or a device has no records to find. A directory opens
// for reading on Linux but yields no bytes, and a FIFO without a writer
// would stall the open itself, so openForReading opens without blocking and
// refuses anything but a regular file at once, the same way for every
// program. Reads retry when a signal interrupts them and when the kernel
// hands back fewer bytes than asked, so a short count means the file ended.
#pragma once

#include <cstdint>

namespace morn {

// Owns one open descriptor and closes it when it goes, so that every way
// out of a function leaves nothing open. -1 means none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // Closes the descriptor held, if any, and takes `descriptor` instead.
    void reset(int descriptor = -1);
    // Hands the descriptor over to the caller, who closes it.
    int release() {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

private:
    int descriptor_ = -1;
};

// Bytes read by position from something that is no plain file: a disc
// read sector by sector through its driver. Reads may come from several
// threads at once.
class PositionedSource {
public:
    virtual ~PositionedSource() = default;
    // Reads up to `count` bytes from `position`; the number read, less than
    // `count` only at the end or where a sector cannot be read.
    virtual int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const = 0;
};

// A stretch of an open file that a format reader reads by position:
// `length` bytes from `offset` on. A file on its own is the region from 0
// to its end; a file inside a disc image is a region of the image, read
// through the image's descriptor or, for a disc read through its driver,
// through `source`. The region owns neither.
struct FileRegion {
    // A length that reaches as far as the file does at each read, for a file
    // that may change while it is read.
    static constexpr uint64_t kToEndOfFile = UINT64_MAX;

    int descriptor = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    const PositionedSource* source = nullptr;  // read instead of the descriptor when set

    // Whether there is anything to read from.
    bool isOpen() const { return descriptor >= 0 || source != nullptr; }
    // How long it is now: a region to the end of its file is as long as the
    // file is at this moment.
    uint64_t currentLength() const;
    // The same region with that length fixed, for a reader that wants one.
    FileRegion asLongAsNow() const {
        FileRegion fixed = *this;
        fixed.length = currentLength();
        return fixed;
    }

    // Reads up to `count` bytes from `position` within the region, never
    // past its end; the number read, less than `count` only at the region's
    // or the file's end or on an error.
    int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const;
};

// A whole file, as far as it reaches at each read.
inline FileRegion fileToItsEnd(int descriptor) { return FileRegion{descriptor, 0, FileRegion::kToEndOfFile}; }

// The whole of the regular file open as `descriptor`, as long as it is now;
// an empty region when its size cannot be told.
FileRegion wholeFile(int descriptor);

// A descriptor open for reading on the regular file at `path`, or none.
FileDescriptor openForReading(const char* path);

// Opens the two files of an archive (an index and its data) for reading:
// both, or neither. False when either cannot be opened.
bool openBothForReading(const char* firstPath, FileDescriptor& first, const char* secondPath,
                        FileDescriptor& second);

// Whether two open descriptors are one file (the same device and inode);
// false when either cannot be examined.
bool isSameFile(int descriptor, int otherDescriptor);
// Whether standard output is one of the two files open as `first` and
// `second`: what a program prints there changes what it reads later.
inline bool standardOutputIsOneOf(int first, int second) {
    return isSameFile(1, first) || isSameFile(1, second);
}

// Reads up to `count` bytes from the descriptor's position; the number read,
// less than `count` only at the end of the file or on an error.
int64_t readFully(int fileDescriptor, uint8_t* buffer, int64_t count);
// The same from byte `offset` on, leaving the descriptor's position alone.
int64_t readFullyAt(int fileDescriptor, uint64_t offset, uint8_t* buffer, int64_t count);

}  // namespace morn
