// A disc held in memory as a tree of files, for the tests and the fuzz
// targets that rescue a whole disc without touching one: it lists and
// opens its files as a directory or a disc image does (source_tree.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "source_tree.h"

namespace morn::test {

class MemorySource final : public SourceTree {
public:
    // The file at `path` ("A/b/pict.idx"), with the directories along it;
    // false when the path is taken by a directory, or runs through a file.
    bool addFile(const std::string& path, std::string bytes);
    bool hasFile(const std::string& path) const { return files_.count(path) != 0; }

    bool list(const std::string& directory, std::vector<SourceEntry>& entries) const override;
    SourceFile open(const std::string& directory, const std::string& name) const override;

private:
    struct File final : PositionedSource {
        std::string bytes;
        int64_t readAt(uint64_t position, uint8_t* buffer, int64_t count) const override;
    };

    std::map<std::string, std::unique_ptr<File>> files_;
    std::map<std::string, std::vector<std::string>> directories_{{"", {}}};  // names in each, unsorted
};

}  // namespace morn::test
