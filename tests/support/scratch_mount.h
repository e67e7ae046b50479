// Scratch file systems that a test makes and removes itself: a
// case-insensitive exFAT one, for file names that differ only in case, and
// a small tmpfs, for a disk that fills up. Mounting needs root and the
// machine's help (FUSE, a loop device, exfatprogs and exfat-fuse); where
// that help is missing the object says why instead of throwing, so that
// the test can skip:
//
//     ScratchMount disk = ScratchMount::tmpfs(1 << 20);
//     if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
#pragma once

#include <cstddef>
#include <string>

namespace morn::test {

// One mounted file system in a fresh directory under temporaryRoot(). When
// the object goes, the file system is unmounted (lazily, as a last resort,
// when something still holds it busy), the loop device is let go and the
// image and directories are removed; a failed assertion in the test
// changes none of that. A crash of the test process does: then the mount
// stays, and shows in /proc/self/mountinfo under a morn-scratch- directory.
class ScratchMount {
public:
    // An exFAT file system of `bytes` (4 MiB at least, for mkfs.exfat; 16 to
    // 32 MiB mount in a few tens of milliseconds) in an image file, attached
    // through a loop device and mounted by mount.exfat-fuse. exfat-fuse
    // cannot mount the image file itself as root: it asks FUSE for a block
    // device, so without a loop device there is no mount.
    static ScratchMount exfat(size_t bytes);
    // A tmpfs that holds `bytes`, rounded up to whole pages.
    static ScratchMount tmpfs(size_t bytes);

    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount& operator=(ScratchMount&&) = delete;
    ~ScratchMount();

    bool mounted() const { return mounted_; }
    // Why there is no mount, on one line; empty when there is.
    const std::string& skipReason() const { return skipReason_; }
    // The directory the file system is mounted on.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The loop device under an exFAT mount, such as /dev/loop3; empty for a
    // tmpfs. For tests that check it is let go.
    const std::string& device() const { return device_; }

private:
    ScratchMount() = default;
    // Each returns an empty string on success, else the reason to skip.
    std::string makeDirectories();
    std::string mountExfat(size_t bytes);
    std::string mountTmpfs(size_t bytes);
    // Runs `mount` on a new object; its reason to skip, if any, kept in it.
    static ScratchMount mountWith(std::string (ScratchMount::*mount)(size_t), size_t bytes);
    // Undoes whatever of the above was done, in reverse order.
    void release();

    bool mounted_ = false;  // something is mounted on path_
    std::string skipReason_;
    std::string root_;   // holds the image and the mount point, and nothing else
    std::string image_;  // the exFAT image file
    std::string path_;
    std::string device_;
    std::string losetup_;  // the tool that attached device_ to image_, which lets it go
};

}  // namespace morn::test
