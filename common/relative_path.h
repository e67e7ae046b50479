// Paths relative to a directory, as the programs build them for their
// outputs, their reports and the directories of a disc: components joined
// by "/", with no leading slash and none doubled.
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

}  // namespace morn
