// A disc held in memory; see memory_source.h.
#include "memory_source.h"

#include <algorithm>
#include <cstring>

#include "relative_path.h"

namespace morn::test {

// A read that reaches past the end comes back short: with 10 bytes held, position 8 and count 4,
// two bytes are copied and 2 is returned. Testing count here keeps a negative one from becoming a
// huge size_t in the cast below.
int64_t MemorySource::File::readAt(uint64_t position, uint8_t* buffer, int64_t count) const {
    if (position >= bytes.size() || count <= 0) return 0;
    const size_t taken = std::min<size_t>(bytes.size() - position, static_cast<size_t>(count));
    std::memcpy(buffer, bytes.data() + position, taken);
    return static_cast<int64_t>(taken);
}

bool MemorySource::addFile(const std::string& path, std::string bytes) {
    if (path.empty() || directories_.count(path) != 0) return false;
    std::string directory;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        const std::string name = path.substr(start, slash - start);
        const std::string inside = joinPath(directory, name);
        if (name.empty() || files_.count(inside) != 0) return false;
        // A directory is named in its parent's list on the first path through it, so a second file
        // in it does not list it twice. "A/b/pict.idx" enters A, then b, before the file.
        if (directories_.count(inside) == 0) {
            directories_[directory].push_back(name);
            directories_[inside];
        }
        directory = inside;
        start = slash + 1;
    }
    const std::string name = path.substr(start);
    if (name.empty()) return false;
    // For a new path operator[] leaves a null pointer, and only then is the name listed; adding a
    // path again just replaces its bytes.
    auto& file = files_[path];
    if (file == nullptr) {
        file = std::make_unique<File>();
        directories_[directory].push_back(name);
    }
    file->bytes = std::move(bytes);
    return true;
}

bool MemorySource::list(const std::string& directory, std::vector<SourceEntry>& entries) const {
    auto found = directories_.find(directory);
    if (found == directories_.end()) return false;
    for (const std::string& name : found->second) {
        const bool isDirectory = directories_.count(joinPath(directory, name)) != 0;
        entries.push_back({name, isDirectory, !isDirectory});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SourceEntry& a, const SourceEntry& b) { return a.name < b.name; });
    return true;
}

SourceFile MemorySource::open(const std::string& directory, const std::string& name) const {
    SourceFile file;
    auto found = files_.find(joinPath(directory, name));
    // The region points at a File that files_ owns, so it must not be used after this MemorySource
    // is gone.
    if (found != files_.end())
        file.region = FileRegion{-1, 0, found->second->bytes.size(), found->second.get()};
    return file;
}

}  // namespace morn::test
