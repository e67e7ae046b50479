/*
 * Turns slices of a fuzz input into files that the code under test can open, and checks what a run
 * leaves behind. Failed expectations go through require to fail, which prints the message and
 * aborts, so the helpers return no error codes. Descriptors from memoryFile belong to the caller,
 * who ends them with closeOrFail.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "byte_order.h"

namespace fuzz {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

namespace {

void writeAllOrFail(int descriptor, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop resumes at the first unwritten one;
        // a result of 0 fails, as it would otherwise loop forever.
        ssize_t written = ::write(descriptor, bytes + done, size - done);
        require(written > 0, "cannot write an input file");
        done += static_cast<size_t>(written);
    }
}

}  // namespace

int memoryFile(const uint8_t* bytes, size_t size) {
    int descriptor = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    require(descriptor >= 0, "memfd_create failed (descriptors leaking?)");
    writeAllOrFail(descriptor, bytes, size);
    require(::lseek(descriptor, 0, SEEK_SET) == 0, "cannot rewind the in-memory file");
    return descriptor;
}

// The path works only while the descriptor stays open.
std::string descriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

void closeOrFail(int descriptor) { require(::close(descriptor) == 0, "closing a harness descriptor failed"); }

// A closed number that a later open has reused counts as open, so ask before opening anything
// else.
bool isOpen(int descriptor) { return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1; }

morn::DecodeTrace traceOptions(uint8_t selector, size_t itemSize) {
    constexpr size_t kLongestDumpedItem = 24;
    morn::DecodeTrace options{.verbosity = selector % 3};
    // Both bits must be set: 0x30 asks for the dump, 0x10 does not.
    if ((selector & 0x30) == 0x30 && itemSize <= kLongestDumpedItem) options.dumpEachSymbol = true;
    return options;
}

size_t takeLength(const uint8_t*& data, size_t& size) {
    size_t length = 0;
    if (size >= 2) {
        // Bytes 05 01 give 261; with 100 bytes left after them, the result is 100.
        length = data[0] | static_cast<size_t>(data[1]) << 8;
        data += 2;
        size -= 2;
    } else {
        data += size;
        size = 0;
    }
    return std::min(length, size);
}

std::vector<std::string> listDirectory(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    require(stream != nullptr, "cannot list a directory");
    while (const dirent* entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    // readdir promises no order, and callers compare listings of different directories.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFileOrFail(const std::string& path, const uint8_t* bytes, size_t size) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(descriptor >= 0, "cannot create an input file");
    writeAllOrFail(descriptor, bytes, size);
    closeOrFail(descriptor);
}

}  // namespace fuzz

namespace fuzz {

int32_t headerLength(const uint8_t* item) { return static_cast<int32_t>(morn::readLittleEndian32(item + 2)); }

void checkProduced(int result, int32_t decodedLength, int64_t produced, int64_t storedSize) {
    constexpr int kLongestOvershoot = 59;
    constexpr int kMostBytesPerBit = 6;
    // Six bytes precede the stream, so a stored size of 10 leaves 32 bits, hence at most 192 bytes
    // of output.
    int64_t streamBits = storedSize > 6 ? (storedSize - 6) * 8 : 0;
    require(produced <= streamBits * kMostBytesPerBit, "an item produced more than its stream can hold");
    if (decodedLength <= 0) {
        require(result == 0 && produced == 0, "an empty item produced bytes or failed");
    } else if (result == 0) {
        // A length of 100 allows 100 to 159 bytes: a 60-byte match may start at 99. The sum is
        // 64-bit so that lengths near the 32-bit maximum cannot overflow.
        require(produced >= decodedLength && produced <= int64_t{decodedLength} + kLongestOvershoot,
                "a finished item produced the wrong number of bytes");
    } else {
        require(result == -1 && produced < decodedLength, "an item failed after producing all its bytes");
    }
}

}  // namespace fuzz
