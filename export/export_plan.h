// Where each element of a compound file goes in the exported tree.
//
// A storage becomes the directory that storageDirectoryName names, a stream
// the file that streamFileName names, both inside their parent storage's
// directory. Names that differ only in case are one name (nameKey in
// names.h), as they are to the compound-file format and to the file systems
// of USB sticks and Windows shares, so that every stream keeps a file of its
// own on any of them. Elements are taken depth first in enumeration order,
// and where several of them want one name in one directory, the one that a
// plain copy in that order would leave there keeps it:
// - a stream takes the name from an earlier stream (a copy overwrites it);
// - a directory made first keeps the name against a later stream, and a
//   stream written first keeps it against a later storage;
// - storages of one name share its directory, and a storage whose name is
//   empty shares its parent's, as a copy merges them.
// Every element that would lose its name that way, every stream whose name
// is empty (a one-character name under skipFirstByte), and every stream
// whose name has the form of the writer's temporary files (output_tree.h),
// which a later run would take for its leftovers, gets the wanted
// name followed by "~2", "~3" and so on: the first of these that no other
// element of that directory has, so that it cannot clash in turn. The names
// follow from the file alone, so every export of one file names alike.
//
// A stream that cannot be read whole, an element that is neither stream nor
// storage, and a link to an entry that the directory does not hold are kept
// as skipped, with the reason, in the directory where they belong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compound_file.h"

namespace morn {

struct PlannedStream {
    uint32_t entryId;
    std::string name;
};

struct PlannedSkip {
    std::string name;
    std::string reason;
};

struct PlannedDirectory {
    std::string name;  // inside its parent; the root's is the root directory's name
    std::vector<PlannedStream> streams;
    std::vector<uint32_t> subdirectories;  // positions in ExportPlan::directories
    std::vector<PlannedSkip> skips;
};

struct ExportPlan {
    std::vector<PlannedDirectory> directories;  // the root storage's comes first
};

// Walks the whole tree of `file` (open) and names every output.
ExportPlan planExport(CompoundFile& file, const std::string& rootName, bool skipFirstByte);

}  // namespace morn
