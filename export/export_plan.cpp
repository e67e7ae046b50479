// Naming the exported tree; see export_plan.h.
//
// The walk keeps, per output directory, which element holds each name so
// far and which elements lost theirs; the losers are named once the whole
// tree is known, because a suffix must avoid every name that any element of
// the directory ends up with, also those of elements enumerated later. The
// storages are walked with an explicit stack, so that nesting of any depth
// costs one small frame per level.
#include "export_plan.h"

#include <unordered_map>
#include <utility>

#include "names.h"
#include "output_tree.h"

namespace morn {

namespace {

enum class ClaimKind : uint8_t { Stream, Directory };

// One output: a stream (its position in its directory's list) or a directory
// (its position in the plan).
struct Claim {
    ClaimKind kind;
    uint32_t index;
};

struct Loser {
    std::string wantedName;
    Claim claim;
};

// Names given in one output directory while the walk goes on, by their key.
struct DirectoryNames {
    std::unordered_map<std::string, Claim> holders;
    std::vector<Loser> losers;
};

struct StorageFrame {
    uint32_t directory;  // where the storage's elements go
    CfbEnumerator enumerator;
};

struct Planner {
    CompoundFile& file;
    bool skipFirstByte;
    ExportPlan plan;
    std::vector<DirectoryNames> names;  // one per planned directory

    uint32_t addDirectory(std::string name) {
        plan.directories.push_back(PlannedDirectory{std::move(name), {}, {}, {}});
        names.emplace_back();
        return static_cast<uint32_t>(plan.directories.size() - 1);
    }

    void skip(uint32_t directory, std::string name, std::string reason) {
        plan.directories[directory].skips.push_back(PlannedSkip{std::move(name), std::move(reason)});
    }

    void addStream(uint32_t directory, const CfbElement& element);
    uint32_t addStorage(uint32_t directory, const CfbElement& element);
    void nameLosers(uint32_t directory);
};

void Planner::addStream(uint32_t directory, const CfbElement& element) {
    std::string name = streamFileName(element.name, skipFirstByte);
    CfbStream stream;
    if (!cfbOpenStream(file, element, stream)) {
        skip(directory, std::move(name), "its sector chain is damaged");
        return;
    }
    std::vector<PlannedStream>& streams = plan.directories[directory].streams;
    const Claim claim{ClaimKind::Stream, static_cast<uint32_t>(streams.size())};
    streams.push_back(PlannedStream{element.entryId, name});
    DirectoryNames& given = names[directory];
    if (name.empty() || isTemporaryName(name)) {
        given.losers.push_back(Loser{std::move(name), claim});
        return;
    }
    auto [holder, added] = given.holders.try_emplace(nameKey(name), claim);
    if (added) return;
    if (holder->second.kind == ClaimKind::Directory) {
        given.losers.push_back(Loser{std::move(name), claim});
    } else {
        // A copy would overwrite it; it keeps its own spelling.
        given.losers.push_back(Loser{streams[holder->second.index].name, holder->second});
        holder->second = claim;
    }
}

// The directory where the storage's elements go.
uint32_t Planner::addStorage(uint32_t directory, const CfbElement& element) {
    std::string name = storageDirectoryName(element.name);
    if (name.empty()) return directory;
    const std::string key = nameKey(name);
    auto holder = names[directory].holders.find(key);
    if (holder != names[directory].holders.end() && holder->second.kind == ClaimKind::Directory)
        return holder->second.index;
    const bool lost = holder != names[directory].holders.end();
    const uint32_t child = addDirectory(name);
    plan.directories[directory].subdirectories.push_back(child);
    if (lost) {
        names[directory].losers.push_back(Loser{std::move(name), Claim{ClaimKind::Directory, child}});
    } else {
        names[directory].holders.emplace(key, Claim{ClaimKind::Directory, child});
    }
    return child;
}

void Planner::nameLosers(uint32_t directory) {
    DirectoryNames& given = names[directory];
    std::unordered_map<std::string, uint32_t> nextSuffix;
    for (Loser& loser : given.losers) {
        uint32_t& suffix = nextSuffix.try_emplace(nameKey(loser.wantedName), 2).first->second;
        std::string name;
        std::string key;
        do {
            name = loser.wantedName + "~" + std::to_string(suffix++);
            key = nameKey(name);
        } while (given.holders.count(key) != 0);
        given.holders.emplace(std::move(key), loser.claim);
        PlannedDirectory& planned = plan.directories[directory];
        if (loser.claim.kind == ClaimKind::Stream) {
            planned.streams[loser.claim.index].name = std::move(name);
        } else {
            plan.directories[loser.claim.index].name = std::move(name);
        }
    }
}

}  // namespace

ExportPlan planExport(CompoundFile& file, const std::string& rootName, bool skipFirstByte) {
    Planner planner{file, skipFirstByte, {}, {}};
    std::vector<StorageFrame> open;
    open.push_back(StorageFrame{planner.addDirectory(rootName), {}});
    cfbEnumElements(file, 0, open.back().enumerator);
    while (!open.empty()) {
        const uint32_t directory = open.back().directory;
        CfbElement element;
        if (!cfbNextElement(open.back().enumerator, element)) {
            for (uint32_t missing : open.back().enumerator.missingEntries)
                planner.skip(directory, "[entry " + std::to_string(missing) + "]",
                             "linked from its storage, but the directory ends before it");
            open.pop_back();
            continue;
        }
        if (element.type == kTypeStream) {
            planner.addStream(directory, element);
        } else if (element.type == kTypeStorage) {
            StorageFrame child{planner.addStorage(directory, element), {}};
            cfbEnumElements(file, element.entryId, child.enumerator);
            open.push_back(std::move(child));
        } else {
            planner.skip(directory, storageDirectoryName(element.name), "neither a stream nor a storage");
        }
    }
    for (uint32_t directory = 0; directory < planner.plan.directories.size(); directory++)
        planner.nameLosers(directory);
    return std::move(planner.plan);
}

}  // namespace morn
