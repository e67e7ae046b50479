#include "scratch_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace morn::test {

namespace {

using namespace std::chrono_literals;

// The full name of a tool, or "" when there is none. The directories of
// PATH come first, then the system's own: the mount tools live in
// /usr/sbin, which the PATH a test runs with may lack.
std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        if (!directory.empty()) {
            std::string candidate = directory + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

// The last line a tool printed that says something.
std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Runs a tool with its output captured, so that a test's log stays clean;
// an empty answer means it succeeded, else what it said on the way out.
std::string runTool(const std::string& tool, const std::vector<std::string>& arguments,
                    std::string* out = nullptr) {
    ProgramRun run = runProgram(tool, arguments);
    if (out) *out = run.out;
    if (run.status == 0) return "";
    std::string said = lastLine(run.err.empty() ? run.out : run.err);
    std::string how = run.signal ? "was killed by signal " + std::to_string(run.signal)
                                 : "failed with status " + std::to_string(run.status);
    return tool + " " + how + (said.empty() ? "" : ": " + said);
}

std::string errnoText() { return std::strerror(errno); }

// A file system is busy while a process still has a file open or its
// working directory in it: a program the test started and has not waited
// for, say. Such a holder usually lets go within a moment, so unmounting
// is tried for a second before the lazy detach, which takes the file
// system out of the tree at once and frees it when the last holder goes.
void unmount(const std::string& path) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::umount2(path.c_str(), 0) == 0 || errno == EINVAL || errno == ENOENT) return;
        if (errno != EBUSY) break;
        std::this_thread::sleep_for(50ms);
    }
    if (::umount2(path.c_str(), MNT_DETACH) == 0) {
        std::fprintf(stderr, "ScratchMount: %s stayed busy and was detached lazily\n", path.c_str());
    }
}

// After a FUSE unmount, the file system's process can hold the loop
// device a moment longer while it exits; the kernel then marks the device
// to be let go when it is closed, and losetup -d returns at once. Waiting
// for that here makes the device free by the time the object is gone.
void detach(const std::string& losetup, const std::string& device) {
    runTool(losetup, {"-d", device});
    std::string attachment = "/sys/block/" + device.substr(device.rfind('/') + 1) + "/loop/backing_file";
    for (int attempt = 0; attempt < 100 && ::access(attachment.c_str(), F_OK) == 0; ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

ScratchMount ScratchMount::exfat(size_t bytes) { return mountWith(&ScratchMount::mountExfat, bytes); }

ScratchMount ScratchMount::tmpfs(size_t bytes) { return mountWith(&ScratchMount::mountTmpfs, bytes); }

ScratchMount ScratchMount::mountWith(std::string (ScratchMount::*mount)(size_t), size_t bytes) {
    ScratchMount scratch;
    try {
        scratch.skipReason_ = (scratch.*mount)(bytes);
    } catch (const std::exception& error) {
        scratch.skipReason_ = error.what();
    }
    if (!scratch.skipReason_.empty()) scratch.release();
    return scratch;
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : mounted_(std::exchange(other.mounted_, false)),
      skipReason_(std::move(other.skipReason_)),
      root_(std::exchange(other.root_, "")),
      image_(std::exchange(other.image_, "")),
      path_(std::exchange(other.path_, "")),
      device_(std::exchange(other.device_, "")),
      losetup_(std::exchange(other.losetup_, "")) {}

ScratchMount::~ScratchMount() { release(); }

std::string ScratchMount::makeDirectories() {
    std::string pattern = temporaryRoot() + "/morn-scratch-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return "cannot make " + pattern + ": " + errnoText();
    root_ = pattern;
    std::string mountPoint = root_ + "/mount";
    if (::mkdir(mountPoint.c_str(), 0755) != 0) return "cannot make " + mountPoint + ": " + errnoText();
    path_ = mountPoint;
    return "";
}

std::string ScratchMount::mountExfat(size_t bytes) {
    if (::geteuid() != 0) return "mounting an exFAT scratch file system needs root";
    std::string mkfs = findTool("mkfs.exfat");
    if (mkfs.empty()) return "mkfs.exfat is missing (Debian's exfatprogs)";
    std::string losetup = findTool("losetup");
    if (losetup.empty()) return "losetup is missing (Debian's mount)";
    std::string fuse = findTool("mount.exfat-fuse");
    if (fuse.empty()) return "mount.exfat-fuse is missing (Debian's exfat-fuse)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse: " + errnoText();
    if (std::string failure = makeDirectories(); !failure.empty()) return failure;

    std::string image = root_ + "/image";
    int descriptor = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return "cannot make " + image + ": " + errnoText();
    image_ = image;
    bool sized = ::ftruncate(descriptor, static_cast<off_t>(bytes)) == 0;
    std::string sizeFailure = sized ? "" : "cannot size " + image + ": " + errnoText();
    ::close(descriptor);
    if (!sized) return sizeFailure;
    if (std::string failure = runTool(mkfs, {image_}); !failure.empty()) return failure;

    std::string device;
    if (std::string failure = runTool(losetup, {"--find", "--show", image_}, &device); !failure.empty()) {
        return "no loop device: " + failure;
    }
    device = lastLine(device);
    if (device.rfind("/dev/loop", 0) != 0) return "losetup named no loop device: " + device;
    device_ = device;
    losetup_ = losetup;

    if (std::string failure = runTool(fuse, {device_, path_}); !failure.empty()) return failure;
    mounted_ = true;
    return "";
}

std::string ScratchMount::mountTmpfs(size_t bytes) {
    // tmpfs reads a size of 0 as no limit at all.
    if (bytes == 0) return "a tmpfs cannot be limited to 0 bytes";
    if (::geteuid() != 0) return "mounting a tmpfs needs root";
    if (std::string failure = makeDirectories(); !failure.empty()) return failure;
    std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return "cannot mount a tmpfs: " + errnoText();
    }
    mounted_ = true;
    return "";
}

// Nothing is removed recursively: should an unmount fail after all, the
// directory stays with the file system on it rather than having its
// contents deleted through the mount.
void ScratchMount::release() {
    if (mounted_) unmount(path_);
    mounted_ = false;
    if (!losetup_.empty()) detach(losetup_, device_);
    losetup_.clear();
    if (!image_.empty()) ::unlink(image_.c_str());
    image_.clear();
    if (!path_.empty()) ::rmdir(path_.c_str());
    path_.clear();
    device_.clear();
    if (!root_.empty()) ::rmdir(root_.c_str());
    root_.clear();
}

}  // namespace morn::test
