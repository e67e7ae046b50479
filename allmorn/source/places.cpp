// Where SOURCE and OUTDIR lie; see places.h.
#include "places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace morn::all {

namespace {

// An inode number is unique only within its file system, so the device must match too.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The canonical form of `path`'s longest existing leading part, or empty;
// `rest` gets what follows it.
std::string existingAncestor(const std::string& path, std::string& rest) {
    std::string head = path.empty() ? "." : path;
    rest.clear();
    // realpath fails while any component is missing, so the last one moves from `head` to the
    // front of `rest` until the remainder resolves. With only /mnt existing, "/mnt/new/run" gives
    // "/mnt" and the rest "new/run".
    for (;;) {
        char* resolved = ::realpath(head.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string canonical = resolved;
            std::free(resolved);
            return canonical;
        }
        // Nothing shorter is left to try; the caller takes the empty result as a refusal.
        if (head == "." || head == "/") return "";
        while (head.size() > 1 && head.back() == '/') head.pop_back();
        size_t slash = head.rfind('/');
        std::string component = slash == std::string::npos ? head : head.substr(slash + 1);
        rest = rest.empty() ? component : component + "/" + rest;
        head = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
    }
}

bool refuse(std::string& refusal, std::string why) {
    refusal = std::move(why);
    return false;
}

}  // namespace

// Comparing by device and inode finds SOURCE under whatever path it is reached. The existing part
// itself is compared first, so an OUTDIR equal to SOURCE is refused as well.
bool checkOutputOutsideSource(int sourceDirectory, const std::string& outputDir, std::string& refusal) {
    struct stat source;
    if (::fstat(sourceDirectory, &source) != 0) return refuse(refusal, "cannot examine SOURCE");
    std::string rest;
    std::string canonical = existingAncestor(outputDir, rest);
    if (canonical.empty()) return refuse(refusal, "cannot examine OUTDIR");
    // realpath has resolved the ".." of the existing part only; one in `rest` could lead out of
    // the directories compared below. The added slashes make only a whole component match:
    // "new/../x" is refused, "..x" is not.
    if (("/" + rest + "/").find("/../") != std::string::npos) {
        return refuse(refusal, "OUTDIR may not go up with \"..\" below a directory that does not exist");
    }
    // Every directory from the output directory's existing part up to the
    // root is compared with SOURCE.
    for (std::string path = canonical;;) {
        struct stat status;
        if (::stat(path.c_str(), &status) == 0 && sameFile(status, source)) {
            return refuse(refusal, "OUTDIR lies inside SOURCE; a rescue never writes into SOURCE");
        }
        if (path == "/") break;
        size_t slash = path.rfind('/');
        // For "/mnt" the slash is at 0 and one character is kept, so that "/" is still compared
        // before the loop ends.
        path.resize(slash == 0 ? 1 : slash);
    }
    return true;
}

bool checkSourceOutsideOutput(int sourceDirectory, int outputDirectory, std::string& refusal) {
    char link[64];
    // The /proc link turns the open descriptor back into a path that can be walked upwards.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", sourceDirectory);
    char* resolved = ::realpath(link, nullptr);
    if (resolved == nullptr) return true;
    std::string sourcePath = resolved;
    std::free(resolved);
    struct stat output;
    if (::fstat(outputDirectory, &output) != 0) return true;
    // Walk up from SOURCE; where the output directory is met, the component
    // just below it says which of its entries SOURCE lies in.
    std::string below;
    // The first comparison is with SOURCE's parent. For /out/pictures/a and the output /out, the
    // second step meets /out with the name "pictures" and refuses; a source in /out/disc is
    // accepted.
    for (std::string path = sourcePath; path != "/";) {
        size_t slash = path.rfind('/');
        std::string name = path.substr(slash + 1);
        path.resize(slash == 0 ? 1 : slash);
        struct stat status;
        if (::stat(path.c_str(), &status) == 0 && sameFile(status, output)) {
            // These names must keep step with the top directories that the archive rules give as
            // `outputTop`.
            if (name == "pictures" || name == "articles" || name == "storage") {
                return refuse(refusal, "SOURCE lies inside OUTDIR/" + name + ", which the rescue writes");
            }
            return true;
        }
    }
    return true;
}

// False when either path does not exist, as with a ZIM file yet to be made. stat follows symbolic
// links, so a link to the image counts as the image.
bool namesSameFile(const std::string& one, const std::string& other) {
    struct stat first, second;
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace morn::all
