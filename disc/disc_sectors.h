// The 2048-byte sectors of a disc, wherever they come from.
//
// A disc's file system addresses its data in logical sectors of 2048
// bytes. An image made with dd or ddrescue holds exactly those, one after
// another, so they are read straight from the image file by position. A
// ripper's .bin holds raw 2352-byte sectors (sync, header, data, error
// codes) described by a cue sheet, and a drive answers sector reads of its
// own: both are read through libcdio, which knows the tracks' modes. The
// readers above see only sectors, and regions of them (FileRegion with a
// PositionedSource), so a file of the disc is read in place, never copied
// out first.
#pragma once

#include <cdio/cdio.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "file_io.h"

namespace morn {

constexpr uint32_t kDiscSectorBytes = 2048;

class DiscSectors : public PositionedSource {
public:
    // How many sectors the disc holds; reads beyond come back short.
    virtual uint32_t sectorCount() const = 0;
    // How many bytes it holds: an image may end within its last sector.
    virtual uint64_t byteCount() const { return static_cast<uint64_t>(sectorCount()) * kDiscSectorBytes; }
    // Reads the `count` sectors from `first` on into `buffer` (count × 2048
    // bytes); how many were read, fewer at the end of the disc or at the
    // first sector that cannot be read.
    virtual uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const = 0;
    // Reads any stretch of bytes, through whole sectors.
    int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const override;
};

// The sectors of an image file (or a block device holding one), read by
// position from its descriptor, which the caller keeps open.
class ImageFileSectors final : public DiscSectors {
public:
    ImageFileSectors(int descriptor, uint64_t bytes) : descriptor_(descriptor), bytes_(bytes) {}
    uint32_t sectorCount() const override;
    uint64_t byteCount() const override { return bytes_; }
    uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const override;
    int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const override;
    int descriptor() const { return descriptor_; }
    uint64_t bytes() const { return bytes_; }

private:
    int descriptor_;
    uint64_t bytes_;
};

// The sectors of a disc open through libcdio: a cue sheet with its .bin,
// or a drive. libcdio's handle is not for several threads at once, so reads
// take turns; the last run of sectors read is kept, since the readers above
// ask for a few hundred bytes at a time.
class DriverSectors final : public DiscSectors {
public:
    // Takes the handle over and destroys it when it goes.
    explicit DriverSectors(CdIo_t* disc);
    ~DriverSectors() override;
    DriverSectors(const DriverSectors&) = delete;
    DriverSectors& operator=(const DriverSectors&) = delete;

    uint32_t sectorCount() const override { return sectorCount_; }
    uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const override;
    int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const override;

private:
    static constexpr uint32_t kRunSectors = 32;
    // Reads sectors straight from the driver; the lock is held.
    uint32_t readFromDriver(uint32_t first, uint32_t count, uint8_t* buffer) const;

    CdIo_t* disc_;
    uint32_t sectorCount_ = 0;
    mutable std::mutex turn_;
    mutable std::vector<uint8_t> run_;  // the sectors last read, from runFirst_ on
    mutable uint32_t runFirst_ = 0;
    mutable uint32_t runSectors_ = 0;
};

// Sectors held in memory: for tests and fuzzing.
class MemorySectors final : public DiscSectors {
public:
    MemorySectors(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    uint32_t sectorCount() const override;
    uint64_t byteCount() const override { return size_; }
    uint32_t readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const override;

private:
    const uint8_t* bytes_;
    size_t size_;
};

}  // namespace morn
