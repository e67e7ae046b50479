// A write buffer over a file descriptor.
//
// The programs write their output proper (decoded pictures, article text,
// trace lines, file names) through one of these, so that a byte costs a
// store instead of a call, and so that everything meant for one stream
// leaves in exactly the order it was produced. The first write error is
// kept: the callers turn it into a message and a failing exit status.
//
// Output can also be collected in memory, when an item is decoded on one
// thread and written out in order by another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace morn {

class OutputBuffer {
public:
    static constexpr size_t kCapacity = 1 << 16;

    explicit OutputBuffer(int fileDescriptor = -1) : fd_(fileDescriptor) {}
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Takes over a newly opened descriptor; the previous one is closed first.
    void attach(int fileDescriptor);
    // Until the next attach: a write that meets a full disk asks
    // `makeRoom(context)` for room and, when it made some, goes on where it
    // stopped, as a staged file's own writes do (output_tree.h). A file
    // started again from its first byte would hold the space its first try
    // took while other files are told there is none.
    void onFullDisk(bool (*makeRoom)(void* context), void* context) {
        makeRoom_ = makeRoom;
        makeRoomContext_ = context;
    }
    // From now on the bytes are appended to `memory` instead of a file.
    void attachMemory(std::vector<uint8_t>* memory);
    bool isOpen() const { return fd_ >= 0; }

    void put(uint8_t byte) {
        if (used_ == kCapacity) drain();
        data_[used_++] = byte;
    }
    void write(const void* bytes, size_t count) {
        if (count <= kCapacity - used_) {
            std::memcpy(data_ + used_, bytes, count);
            used_ += count;
        } else {
            writeAcross(bytes, count);
        }
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Room for `count` bytes (at most kCapacity) to be written in place;
    // commit() then takes everything up to `end`.
    uint8_t* reserve(size_t count) {
        if (kCapacity - used_ < count) drain();
        return data_ + used_;
    }
    void commit(const uint8_t* end) { used_ = static_cast<size_t>(end - data_); }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Writes out what is buffered; false once any write has failed.
    bool flush();
    // Flushes and closes the descriptor; false if anything failed on the way.
    bool close();

    // Bytes handed to this buffer since its descriptor was attached.
    uint64_t bytesTaken() const { return drained_ + used_; }

    bool failed() const { return errorNumber_ != 0; }
    int errorNumber() const { return errorNumber_; }

private:
    void drain();
    void writeAcross(const void* bytes, size_t count);

    int fd_;
    bool (*makeRoom_)(void*) = nullptr;
    void* makeRoomContext_ = nullptr;
    std::vector<uint8_t>* memory_ = nullptr;
    int errorNumber_ = 0;
    uint64_t drained_ = 0;
    size_t used_ = 0;
    uint8_t data_[kCapacity];
};

// Flushes a program's standard output at its end: the names, lines and
// traces printed there are output too, and losing them is a failure. On
// failure prints "PROGRAM: write error: REASON" on standard error and
// returns false.
bool flushStandardOutput(OutputBuffer& console, const char* programName);

}  // namespace morn
