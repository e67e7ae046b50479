// Where SOURCE and OUTDIR lie; see places.h.
#include "places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "relative_path.h"

namespace morn::all {

namespace {

// Device and inode are compared together because an inode number is unique only within one file
// system; this finds one directory under two spellings of its path.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The canonical form of `path`'s longest existing leading part, or empty;
// `rest` gets what follows it.
std::string existingAncestor(const std::string& path, std::string& rest) {
    // An empty path stands for the current directory. With only /mnt/out existing,
    // "/mnt/out/new/x" fails twice, giving up "x" and then "new", and ends with "/mnt/out" as the
    // result and "new/x" in `rest`.
    std::string head = path.empty() ? "." : path;
    rest.clear();
    for (;;) {
        char* resolved = ::realpath(head.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string canonical = resolved;
            // realpath allocates the buffer when given a null one, so it has to be freed here once
            // copied.
            std::free(resolved);
            return canonical;
        }
        // Nothing is left to strip from "." or "/", so the climb ends here with the empty string
        // instead of looping for ever.
        if (head == "." || head == "/") return "";
        while (head.size() > 1 && head.back() == '/') head.pop_back();
        size_t slash = head.rfind('/');
        std::string component = slash == std::string::npos ? head : head.substr(slash + 1);
        // Components come off from the right, so each one goes in front of those taken before and
        // `rest` keeps the order of the path.
        rest = rest.empty() ? component : component + "/" + rest;
        // A relative path runs out at ".", an absolute one at "/"; cutting "/x" at its slash would
        // leave an empty string.
        head = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
    }
}

// Returns false so that a check can set its reason and leave in one return statement.
bool refuse(std::string& refusal, std::string why) {
    refusal = std::move(why);
    return false;
}

// `path` as it will be once the directories along it are made: the
// canonical form of its existing part with the rest added; empty when it
// cannot be told or the rest goes up with "..".
std::string pathOnceMade(const std::string& path) {
    std::string rest;
    std::string canonical = existingAncestor(path, rest);
    // The added slashes let one search find ".." at the start, middle or end of `rest`, while a
    // name such as "..a" does not match. A ".." below a directory that is not there cannot be
    // resolved yet.
    if (canonical.empty() || ("/" + rest + "/").find("/../") != std::string::npos) return "";
    std::string made = canonical;
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string component = rest.substr(start, slash - start);
        // Components "." are dropped and no second slash is put after the root, so that the result
        // can be compared as a string with other canonical paths.
        if (!component.empty() && component != ".") made += (made == "/" ? "" : "/") + component;
        start = slash + 1;
    }
    return made;
}

// Whether the directory `inner` is `outer` or lies below it, as paths.
bool isAlong(const std::string& inner, const std::string& outer) {
    // The character after the common prefix must be a slash, or "/out2" would count as lying below
    // "/out". The root already ends in its slash and needs no such test.
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              (outer == "/" || inner[outer.size()] == '/'));
}

}  // namespace

bool checkOutputOutsideSource(int sourceDirectory, const std::string& outputDir, std::string& refusal) {
    // SOURCE is examined through its open descriptor, so the comparison is with the directory
    // really being read, whatever its path names by now.
    struct stat source;
    if (::fstat(sourceDirectory, &source) != 0) return refuse(refusal, "cannot examine SOURCE");
    std::string rest;
    std::string canonical = existingAncestor(outputDir, rest);
    if (canonical.empty()) return refuse(refusal, "cannot examine OUTDIR");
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
        // Cutting "/mnt" gives "/" and not an empty string, so the walk always reaches the root,
        // where it ends after comparing that too.
        path.resize(slash == 0 ? 1 : slash);
    }
    return true;
}

bool checkSourceOutsideOutput(int sourceDirectory, int outputDirectory, std::string& refusal) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", sourceDirectory);
    // On Linux the entry in /proc/self/fd is a link to what the descriptor has open, which turns
    // the descriptor back into a path to walk up.
    char* resolved = ::realpath(link, nullptr);
    if (resolved == nullptr) return true;
    std::string sourcePath = resolved;
    std::free(resolved);
    struct stat output;
    if (::fstat(outputDirectory, &output) != 0) return true;
    // Walk up from SOURCE; where the output directory is met, the component
    // just below it says which of its entries SOURCE lies in.
    std::string below;
    // The last component is cut before the first comparison, so SOURCE itself is not compared with
    // OUTDIR; that case is refused by checkOutputOutsideSource.
    for (std::string path = sourcePath; path != "/";) {
        size_t slash = path.rfind('/');
        std::string name = path.substr(slash + 1);
        path.resize(slash == 0 ? 1 : slash);
        struct stat status;
        if (::stat(path.c_str(), &status) == 0 && sameFile(status, output)) {
            // These are the trees written at the top of OUTDIR; a new one has to be added here as
            // well. SOURCE in OUTDIR/discs/a passes, since `name` is then "discs".
            if (name == "pictures" || name == "articles" || name == "storage" || name == "other") {
                return refuse(refusal, "SOURCE lies inside OUTDIR/" + name + ", which the rescue writes");
            }
            return true;
        }
    }
    return true;
}

bool checkZimPlace(const std::string& zimPath, const std::string& outputDir,
                   const std::vector<std::string>& outputNames, int sourceDirectory,
                   const std::vector<std::string>& sourceFiles, std::string& refusal) {
    auto isOutputName = [&](const std::string& name) {
        return std::find(outputNames.begin(), outputNames.end(), name) != outputNames.end();
    };
    const std::string cannot = "cannot write ZIM " + zimPath + ": ";
    struct stat status;
    // stat follows symbolic links, so a link to a directory is refused too.
    if (::stat(zimPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return refuse(refusal, cannot + "it is a directory");
    std::string path = zimPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string directory = directoryOf(path);
    const std::string name = nameOf(path);
    if (name == "." || name == "..") return refuse(refusal, cannot + "it is a directory");

    // Both paths are brought to canonical form first, since either may not exist yet and then has
    // no inode to compare; the tests up to the next stat work on strings alone.
    const std::string output = pathOnceMade(outputDir);
    const std::string zimDirectory = pathOnceMade(directory);
    if (zimDirectory.empty() || output.empty()) return refuse(refusal, cannot + std::strerror(ENOENT));
    if (zimDirectory == output && isOutputName(name))
        return refuse(refusal, "the ZIM file " + zimPath + " would replace OUTDIR/" + name +
                                   ", which the rescue writes");
    if (isAlong(zimDirectory, output) && zimDirectory != output) {
        // With OUTDIR "/out" and the ZIM file in "/out/pictures/a", `below` is "pictures/a" and
        // `top` "pictures". Another directory below OUTDIR passes this test.
        const std::string below = zimDirectory.substr(output.size() + (output == "/" ? 0 : 1));
        const std::string top = below.substr(0, below.find('/'));
        if (isOutputName(top))
            return refuse(refusal, "the ZIM file " + zimPath + " lies inside OUTDIR/" + top +
                                       ", which the rescue writes");
    }

    // Its directory is there, or is OUTDIR or one along it, which the
    // rescue makes.
    struct stat directoryStatus;
    // For OUTDIR "/a/b/out", a missing "/a/b" is accepted, because making OUTDIR makes it on the
    // way.
    if (::stat(zimDirectory.c_str(), &directoryStatus) != 0 && !isAlong(output, zimDirectory))
        return refuse(refusal, cannot + std::strerror(ENOENT));

    struct stat source;
    if (sourceDirectory >= 0 && ::fstat(sourceDirectory, &source) == 0) {
        // The walk starts at a path that may not exist yet; stat then fails for the missing parts
        // and the walk goes on up to those that are there.
        for (std::string path = zimDirectory;;) {
            struct stat status;
            if (::stat(path.c_str(), &status) == 0 && sameFile(status, source))
                return refuse(refusal, "the ZIM file " + zimPath +
                                           " lies inside SOURCE; a rescue never writes into SOURCE");
            if (path == "/") break;
            const size_t up = path.rfind('/');
            path.resize(up == 0 ? 1 : up);
        }
    }
    for (const std::string& file : sourceFiles) {
        // Files are compared by identity, so a link to the image is caught as well. A ZIM file
        // that does not exist yet matches nothing.
        if (namesSameFile(zimPath, file))
            return refuse(refusal,
                          "the ZIM file " + zimPath + " would replace " +
                              (file == sourceFiles.front() ? "the disc image " : "the disc image's file ") +
                              file);
    }
    return true;
}

std::vector<std::string> directoriesMissingAlong(const std::string& path) {
    std::vector<std::string> missing;
    // Each turn takes the path up to the next slash, and the last takes the whole: "a/b" gives "a"
    // and then "a/b". Searching from `end + 1` skips the leading slash of an absolute path.
    for (size_t end = 0; end != std::string::npos;) {
        end = path.find('/', end + 1);
        const std::string along = path.substr(0, end);
        // A prefix ending in a slash comes from a doubled or trailing one and names a directory
        // already looked at.
        if (along.empty() || along.back() == '/') continue;
        struct stat status;
        // lstat counts a dangling symbolic link as present, and only ENOENT counts as missing, so
        // nothing that was there before gets onto the list to be removed.
        if (::lstat(along.c_str(), &status) != 0 && errno == ENOENT) missing.push_back(along);
    }
    return missing;
}

void removeDirectoriesMade(const std::vector<std::string>& made) {
    for (auto directory = made.rbegin(); directory != made.rend(); ++directory) {
        // rmdir removes only empty directories. Once one stays, those before it in the list
        // contain it and could not be removed either.
        if (::rmdir(directory->c_str()) != 0) return;
    }
}

bool namesSameFile(const std::string& one, const std::string& other) {
    struct stat first, second;
    // Both paths must exist, and symbolic links are followed.
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace morn::all
