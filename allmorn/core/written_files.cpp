// The list of the files a rescue wrote; see written_files.h.
#include "written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "file_io.h"
#include "names.h"
#include "output_tree.h"

namespace morn::all {

namespace {

// Records which paths a rescue wrote and deletes those an earlier record holds and the new one
// does not. A list is a heading, an optional source line and one escaped path a line; reading
// undoes the escapes and gives an empty vector unless the heading matches byte for byte. Writing
// replaces the one list file, so the earlier list has to be read first. Removal checks each listed
// path, then walks it by descriptors from `outputRoot`, and hands back in `kept` the paths whose
// unlink failed, which bothLists can merge into the next list.
constexpr const char* kListHeading = "allmorn: files written by the last rescue into this directory\n";
// No path allmorn writes begins so: they all begin with a name of its own
// at the top of OUTDIR.
constexpr const char* kSourcePrefix = "source: ";
// Far more than the list of any disc; a larger file there is not ours.
constexpr off_t kLongestList = off_t{256} << 20;

// The backslash is doubled so that a name holding a backslash and then the letter n does not read
// back as a line break.
std::string escapedLine(const std::string& path) {
    std::string line;
    line.reserve(path.size() + 1);
    for (char c : path) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

// The components of `path`, or none when it could lead outside the output
// directory or is no path allmorn writes.
std::vector<std::string> componentsInside(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string component =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An absolute path, "a//b", "a/" and an empty path all yield an empty component and are
        // refused. A zero byte would end the name early at c_str(), so that another entry would be
        // opened or removed.
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos) {
            return {};
        }
        components.push_back(std::move(component));
        if (slash == std::string::npos) return components;
        start = slash + 1;
    }
}

std::string nameKeyOfPath(const std::string& path) { return nameKey(path); }

}  // namespace

std::vector<std::string> readWrittenList(int outputRoot, std::string* source) {
    if (source != nullptr) source->clear();
    // O_NONBLOCK keeps the open from waiting for a writer when a FIFO stands under this name.
    FileDescriptor list(
        ::openat(outputRoot, kWrittenListName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    // The size is checked before it is used for the allocation below.
    if (!list.isOpen() || ::fstat(list.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kLongestList) {
        return {};
    }
    std::string text(static_cast<size_t>(status.st_size), '\0');
    int64_t got = readFully(list.get(), reinterpret_cast<uint8_t*>(text.data()), status.st_size);
    if (got < 0) return {};
    // After a short read the rest of the buffer is still zero bytes, which would otherwise be
    // parsed as part of a path.
    text.resize(static_cast<size_t>(got));
    const size_t headingLength = std::strlen(kListHeading);
    if (text.compare(0, headingLength, kListHeading) != 0) return {};
    std::vector<std::string> paths;
    std::string path;
    size_t start = headingLength;
    const size_t prefixLength = std::strlen(kSourcePrefix);
    if (text.compare(start, prefixLength, kSourcePrefix) == 0) {
        const size_t end = text.find('\n', start);
        if (source != nullptr)
            source->assign(text, start + prefixLength,
                           (end == std::string::npos ? text.size() : end) - start - prefixLength);
        // The source line is skipped even when the caller did not ask for it, or it would be taken
        // for a path.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    for (size_t at = start; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\n') {
            // A path counts only once its line break is reached, so a last line that was cut short
            // is dropped rather than taken for a shorter name.
            if (!path.empty()) paths.push_back(std::move(path));
            path.clear();
        } else if (c == '\\' && at + 1 < text.size()) {
            ++at;
            path += text[at] == 'n' ? '\n' : text[at];
        } else {
            path += c;
        }
    }
    return paths;
}

bool writeWrittenList(int outputRoot, const std::vector<std::string>& paths, IoError& error,
                      const std::string& source) {
    std::string text = kListHeading;
    if (!source.empty()) {
        // One line, as it is read back.
        text += kSourcePrefix;
        // The source is read back without undoing escapes, so a backslash goes out as it is and a
        // line break becomes a space.
        for (char c : source) text += c == '\n' ? ' ' : c;
        text += '\n';
    }
    for (const std::string& path : paths) text += escapedLine(path);
    return writeWholeFile(outputRoot, kWrittenListName, text, error);
}

std::vector<std::string> bothLists(const std::vector<std::string>& earlier,
                                   const std::vector<std::string>& now) {
    // The paths of `now` keep their order and come first: {a, b} earlier and {b, c} now give b, c,
    // a. Paths are compared byte for byte here, not by nameKey.
    std::vector<std::string> both = now;
    std::unordered_set<std::string> listed(now.begin(), now.end());
    for (const std::string& path : earlier) {
        if (listed.insert(path).second) both.push_back(path);
    }
    return both;
}

EarlierFilesRemoved removeFilesNoLongerWritten(int outputRoot, const std::vector<std::string>& earlier,
                                               const std::vector<std::string>& now,
                                               const std::vector<std::string>& directoriesNow) {
    EarlierFilesRemoved result;
    std::unordered_set<std::string> written;
    written.reserve(now.size());
    for (const std::string& path : now) written.insert(nameKeyOfPath(path));
    // A directory this run holds stays, even empty (a compound file's empty
    // storage is one).
    std::unordered_set<std::string> directoriesKept;
    for (const std::string& path : directoriesNow) directoriesKept.insert(nameKeyOfPath(path));
    for (const std::string& path : now) {
        // For "a/b/x" this keeps "a" and "a/b".
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            directoriesKept.insert(nameKeyOfPath(path.substr(0, slash)));
    }
    for (const std::string& path : earlier) {
        if (written.count(nameKeyOfPath(path)) != 0) continue;
        std::vector<std::string> components = componentsInside(path);
        if (components.empty()) continue;
        // Down to the file's directory, never through a link.
        std::vector<FileDescriptor> directories;
        int directory = outputRoot;
        bool reached = true;
        for (size_t i = 0; i + 1 < components.size(); ++i) {
            // The vector holds each descriptor open for the climb back up; `directory` only
            // borrows the last one.
            directories.emplace_back(
                ::openat(directory, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!directories.back().isOpen()) {
                reached = false;
                break;
            }
            directory = directories.back().get();
        }
        if (!reached) continue;  // gone already, or no longer a directory of ours
        struct stat status;
        // The entry itself is examined, not what a link points to, so a link or directory now
        // under the name stays.
        if (::fstatat(directory, components.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        if (::unlinkat(directory, components.back().c_str(), 0) != 0) {
            result.kept.push_back(path);
            result.failures.push_back(path + ": " + std::strerror(errno));
            continue;
        }
        ++result.removed;
        // Directories emptied by it go too; the first that is not empty ends it.
        std::string directoryPath =
            path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        // From the innermost directory outwards: for "a/b/x", i = 2 removes "b" through the
        // descriptor of "a", then i = 1 removes "a" through `outputRoot`.
        for (size_t i = directories.size(); i > 0; --i) {
            if (directoriesKept.count(nameKeyOfPath(directoryPath)) != 0) break;
            int parent = i >= 2 ? directories[i - 2].get() : outputRoot;
            // AT_REMOVEDIR fails on a directory that still holds something, so this call is itself
            // the test for emptiness.
            if (::unlinkat(parent, components[i - 1].c_str(), AT_REMOVEDIR) != 0) break;
            // Keeps the path in step with i: "a/b" becomes "a", then empty.
            directoryPath.erase(directoryPath.rfind('/') == std::string::npos ? 0 : directoryPath.rfind('/'));
        }
    }
    return result;
}

}  // namespace morn::all
