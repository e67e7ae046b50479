// The 2048-byte sectors of a disc; see disc_sectors.h.
#include "disc_sectors.h"

#include <algorithm>
#include <cstring>

namespace morn {

namespace {

// Serves a disc's bytes by sector or by position from an image descriptor, a libcdio handle or a
// block of memory. The general readAt builds a stretch of bytes from single calls of the virtual
// readSectors, and MemorySectors relies on it; ImageFileSectors goes the other way, its
// readSectors calling its own readAt. In DriverSectors both calls end in readFromDriver under one
// mutex, and readAt also shares the kept run of sectors.
uint32_t sectorsIn(uint64_t bytes) {
    uint64_t sectors = (bytes + kDiscSectorBytes - 1) / kDiscSectorBytes;
    // Capped because a plain cast would wrap: 2^32 sectors would become 0.
    return sectors > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sectors);
}

}  // namespace

// 100 bytes from position 2000 take 48 from the end of sector 0, then 52 from the start of sector
// 1.
int64_t DiscSectors::readAt(uint64_t position, uint8_t* buffer, int64_t count) const {
    uint8_t sector[kDiscSectorBytes];
    int64_t done = 0;
    while (done < count) {
        uint64_t at = position + static_cast<uint64_t>(done);
        uint64_t index = at / kDiscSectorBytes;
        if (index >= sectorCount()) break;
        if (readSectors(static_cast<uint32_t>(index), 1, sector) != 1) break;
        uint32_t within = static_cast<uint32_t>(at % kDiscSectorBytes);
        int64_t take = std::min<int64_t>(kDiscSectorBytes - within, count - done);
        std::memcpy(buffer + done, sector + within, static_cast<size_t>(take));
        done += take;
    }
    return done;
}

uint32_t ImageFileSectors::sectorCount() const { return sectorsIn(bytes_); }

uint32_t ImageFileSectors::readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const {
    int64_t want = static_cast<int64_t>(count) * kDiscSectorBytes;
    int64_t got = readAt(static_cast<uint64_t>(first) * kDiscSectorBytes, buffer, want);
    // A last sector cut short reads as far as it goes, the rest as zeros,
    // as a drive would give the part that a ddrescue image never got.
    uint32_t whole = static_cast<uint32_t>(got / kDiscSectorBytes);
    // Only the image's last sector is padded; a partial one elsewhere is not counted. With 5000
    // bytes, reading 3 sectors gets 2 whole ones and 904 bytes, so 1144 zeros follow and 3 is
    // returned.
    if (got % kDiscSectorBytes != 0 && static_cast<uint64_t>(first) + whole + 1 == sectorCount()) {
        std::memset(buffer + got, 0, static_cast<size_t>(kDiscSectorBytes - got % kDiscSectorBytes));
        ++whole;
    }
    return whole;
}

int64_t ImageFileSectors::readAt(uint64_t position, uint8_t* buffer, int64_t count) const {
    // Must come first: past the end, bytes_ - position would wrap, and a negative count would turn
    // huge as unsigned.
    if (position >= bytes_ || count <= 0) return 0;
    count = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(count), bytes_ - position));
    return readFullyAt(descriptor_, position, buffer, count);
}

DriverSectors::DriverSectors(CdIo_t* disc) : disc_(disc) {
    // A null handle or an invalid answer leaves zero sectors, so reads return before they touch
    // the handle.
    lsn_t last = disc_ != nullptr ? cdio_get_disc_last_lsn(disc_) : CDIO_INVALID_LSN;
    sectorCount_ = last > 0 ? static_cast<uint32_t>(last) : 0;
}

DriverSectors::~DriverSectors() {
    if (disc_ != nullptr) cdio_destroy(disc_);
}

uint32_t DriverSectors::readFromDriver(uint32_t first, uint32_t count, uint8_t* buffer) const {
    if (first >= sectorCount_) return 0;
    count = std::min(count, sectorCount_ - first);
    if (count == 0) return 0;
    if (cdio_read_data_sectors(disc_, buffer, static_cast<lsn_t>(first), kDiscSectorBytes, count) ==
        DRIVER_OP_SUCCESS)
        return count;
    // One sector at a time, to find the first that cannot be read.
    uint32_t done = 0;
    while (done < count &&
           cdio_read_data_sectors(disc_, buffer + static_cast<size_t>(done) * kDiscSectorBytes,
                                  static_cast<lsn_t>(first + done), kDiscSectorBytes, 1) == DRIVER_OP_SUCCESS)
        ++done;
    return done;
}

uint32_t DriverSectors::readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const {
    std::lock_guard<std::mutex> lock(turn_);
    return readFromDriver(first, count, buffer);
}

int64_t DriverSectors::readAt(uint64_t position, uint8_t* buffer, int64_t count) const {
    // The loop calls readFromDriver, not readSectors, which would lock this non-recursive mutex a
    // second time.
    std::lock_guard<std::mutex> lock(turn_);
    int64_t done = 0;
    while (done < count) {
        uint64_t at = position + static_cast<uint64_t>(done);
        uint64_t index = at / kDiscSectorBytes;
        if (index >= sectorCount_) break;
        uint32_t sector = static_cast<uint32_t>(index);
        // An empty run matches no sector, so the first read, or one after a failed load, goes to
        // the driver.
        if (sector < runFirst_ || sector >= runFirst_ + runSectors_) {
            run_.resize(static_cast<size_t>(kRunSectors) * kDiscSectorBytes);
            runFirst_ = sector;
            // The run may be shorter than asked. If a sector within it is unreadable, the bytes
            // before are still delivered; the next pass starts at that sector, gets 0 and stops.
            runSectors_ = readFromDriver(sector, kRunSectors, run_.data());
            if (runSectors_ == 0) break;
        }
        uint64_t runStart = static_cast<uint64_t>(runFirst_) * kDiscSectorBytes;
        uint64_t runEnd = runStart + static_cast<uint64_t>(runSectors_) * kDiscSectorBytes;
        int64_t take =
            static_cast<int64_t>(std::min<uint64_t>(runEnd - at, static_cast<uint64_t>(count - done)));
        std::memcpy(buffer + done, run_.data() + (at - runStart), static_cast<size_t>(take));
        done += take;
    }
    return done;
}

uint32_t MemorySectors::sectorCount() const { return sectorsIn(size_); }

uint32_t MemorySectors::readSectors(uint32_t first, uint32_t count, uint8_t* buffer) const {
    uint32_t done = 0;
    for (; done < count; ++done) {
        uint64_t at = (static_cast<uint64_t>(first) + done) * kDiscSectorBytes;
        // Also keeps size_ - at from wrapping. Of 3000 bytes, sector 1 copies 952 and zeros 1096.
        if (at >= size_) break;
        size_t take = std::min<size_t>(kDiscSectorBytes, size_ - at);
        std::memcpy(buffer + static_cast<size_t>(done) * kDiscSectorBytes, bytes_ + at, take);
        std::memset(buffer + static_cast<size_t>(done) * kDiscSectorBytes + take, 0, kDiscSectorBytes - take);
    }
    return done;
}

}  // namespace morn
