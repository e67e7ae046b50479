// Paths relative to a directory, as the programs build them for their
// outputs, their reports and the directories of a disc: components joined
// by "/", with no leading slash and none doubled; and the directory and
// name of a path as the system takes it.
#pragma once

#include <string>

namespace morn {

// `name` inside `directory`: `name` alone when the directory is "" (the
// top), and a directory that ends with "/" gets no second one.
inline std::string joinPath(std::string directory, const std::string& name) {
    if (!directory.empty() && directory.back() != '/') directory.push_back('/');
    directory += name;
    return directory;
}

// The directory that holds what `path` names, as the system takes it: "."
// for a bare name, "/" for a name at the root.
inline std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The last component of `path`: the name within directoryOf(path).
inline std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace morn
