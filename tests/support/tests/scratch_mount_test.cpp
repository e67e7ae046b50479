// The scratch file systems are what they claim, and nothing of them is
// left once the object is gone. Skipped where the machine cannot mount.
#include "scratch_mount.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace morn::test {
namespace {

// One line of mountinfo, cut down to what the tests compare: where it is mounted, the file system
// type and what it is mounted from.
struct MountEntry {
    std::string point;
    std::string type;
    std::string source;
};

// mountinfo writes a space, tab, newline or backslash in a path as \ and
// three octal digits.
std::string unescape(const std::string& field) {
    std::string plain;
    for (size_t i = 0; i < field.size(); ++i) {
        // For "a\040b" the digits 040 are read in base 8 as 32, a space, giving "a b". Together
        // with the loop's own step, i moves past all four characters. The bound makes sure three
        // characters follow the backslash.
        if (field[i] == '\\' && i + 3 < field.size()) {
            plain += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

std::vector<MountEntry> mounts() {
    std::vector<MountEntry> entries;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // ID, parent, device, root, mount point, options, optional fields,
        // then "-", the type and the source.
        size_t dash = 6;
        while (dash < words.size() && words[dash] != "-") ++dash;
        // The optional fields vary in number, so the type and source are found from the dash. In
        // "36 35 0:40 / /mnt rw shared:1 - tmpfs none rw" the dash is word 7, the type word 8 and
        // the source word 9. A line without a dash, or cut short after it, is skipped.
        if (dash + 2 >= words.size()) continue;
        entries.push_back({unescape(words[4]), words[dash + 1], unescape(words[dash + 2])});
    }
    return entries;
}

// The result points into `entries`, so the vector must outlive it. A caller passing a temporary
// may only compare the result with null in the same expression.
const MountEntry* mountOn(const std::vector<MountEntry>& entries, const std::string& point) {
    for (const MountEntry& entry : entries) {
        if (entry.point == point) return &entry;
    }
    return nullptr;
}

// Searches by source rather than by mount point, so it also notices a device mounted somewhere
// else.
bool mountedFrom(const std::string& source) {
    for (const MountEntry& entry : mounts()) {
        if (entry.source == source) return true;
    }
    return false;
}

uint64_t capacity(const std::string& path) {
    struct statvfs status;
    if (::statvfs(path.c_str(), &status) != 0) return 0;
    // f_blocks counts units of f_frsize bytes: 256 blocks of 4096 bytes are 1048576. A path that
    // cannot be queried gives 0, which fails the size checks below.
    return static_cast<uint64_t>(status.f_blocks) * status.f_frsize;
}

std::vector<std::string> names(const std::string& directory) {
    std::vector<std::string> found;
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return found;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    ::closedir(listing);
    return found;
}

TEST(ScratchMount, ExfatFindsAFileWhateverTheCaseOfItsName) {
    constexpr size_t size = 32 << 20;
    // Declared outside the block, because the checks after it need both names once the
    // ScratchMount has been destroyed.
    std::string path, device;
    {
        ScratchMount disk = ScratchMount::exfat(size);
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
        path = disk.path();
        device = disk.device();
        std::vector<MountEntry> entries = mounts();
        const MountEntry* entry = mountOn(entries, path);
        ASSERT_NE(entry, nullptr);
        // The kernel lists a FUSE file system that sits on a block device under this type, not as
        // exfat.
        EXPECT_EQ(entry->type, "fuseblk");
        EXPECT_EQ(entry->source, device);
        // The file system's own structures take part of the 32 MiB device, so the capacity is only
        // held between half the size and the whole.
        EXPECT_GT(capacity(path), size / 2);
        EXPECT_LE(capacity(path), size);

        writeBytes(disk.file("Data"), "one file, two names");
        EXPECT_EQ(readBytes(disk.file("DATA")), "one file, two names");
        // Cleared so that an EEXIST left by an earlier call cannot satisfy the check below.
        errno = 0;
        // O_EXCL refuses a name that exists, so the failure shows that "data" and "Data" are the
        // same file when creating as well as when reading.
        EXPECT_LT(::open(disk.file("data").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644), 0);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(names(path), std::vector<std::string>{"Data"});
    }
    EXPECT_EQ(mountOn(mounts(), path), nullptr);
    EXPECT_FALSE(mountedFrom(device));
    // For a device /dev/loop7 this is /sys/block/loop7/loop/backing_file, which exists only while
    // a file is attached to the loop device.
    std::string attachment = "/sys/block/" + device.substr(device.rfind('/') + 1) + "/loop/backing_file";
    EXPECT_FALSE(fileExists(attachment)) << device << " is still attached to " << readBytes(attachment);
    EXPECT_FALSE(fileExists(path));
}

TEST(ScratchMount, TmpfsRunsOutOfSpaceAtItsSize) {
    constexpr size_t size = 1 << 20;
    std::string path;
    {
        ScratchMount disk = ScratchMount::tmpfs(size);
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
        path = disk.path();
        std::vector<MountEntry> entries = mounts();
        const MountEntry* entry = mountOn(entries, path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type, "tmpfs");
        EXPECT_EQ(capacity(path), size);

        int file = ::open(disk.file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        std::string block(4096, 'x');
        size_t written = 0;
        int error = 0;
        // The bound of twice the size ends the loop even if the file system does not enforce its
        // limit.
        while (written <= 2 * size) {
            ssize_t count = ::write(file, block.data(), block.size());
            if (count < 0) {
                error = errno;
                break;
            }
            written += static_cast<size_t>(count);
        }
        ::close(file);
        EXPECT_EQ(error, ENOSPC);
        // The 1 MiB holds exactly 256 blocks of 4096 bytes, so the write after those is the one
        // expected to fail.
        EXPECT_EQ(written, size);
    }
    EXPECT_EQ(mountOn(mounts(), path), nullptr);
    EXPECT_FALSE(fileExists(path));
}

// A test that fails with a file still open on the scratch file system
// must not leave the file system mounted.
TEST(ScratchMount, AFileLeftOpenDoesNotKeepItMounted) {
    std::string path;
    // Kept outside the block so that the descriptor is still open when the ScratchMount is
    // destroyed.
    int file = -1;
    {
        ScratchMount disk = ScratchMount::tmpfs(1 << 20);
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
        path = disk.path();
        file = ::open(disk.file("held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
    }
    EXPECT_EQ(mountOn(mounts(), path), nullptr);
    // The mount point is gone, yet the open descriptor still works: the file system itself lives
    // on until its last user closes it.
    EXPECT_EQ(::write(file, "still writable", 14), 14);
    ::close(file);
}

// Where mounting is not allowed, the helper says so instead of throwing.
TEST(ScratchMount, WithoutRootTellsWhyItCannotMount) {
    // The statement runs in a child process, so giving up root there does not affect the other
    // tests. The group is changed before the user, since afterwards the right to do so is gone.
    // Exit code 2 means root could not be dropped, and 1 that something was mounted after all.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            ScratchMount exfat = ScratchMount::exfat(16 << 20);
            ScratchMount tmpfs = ScratchMount::tmpfs(1 << 20);
            std::fprintf(stderr, "[%s][%s]\n", exfat.skipReason().c_str(), tmpfs.skipReason().c_str());
            ::_exit(!exfat.mounted() && !tmpfs.mounted() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), R"(\[[^]]*needs root\]\[[^]]*needs root\])");
}

}  // namespace
}  // namespace morn::test
