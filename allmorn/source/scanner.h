// Finding the archives of a disc.
//
// The scan walks the source (a directory, or a disc read in place) depth
// first in byte order of the names, without following symbolic links and
// no deeper than kMaxScanDepth levels. What it looks for, the rules, come
// from the table of archive kinds (archives/archive_kinds.h): a directory
// that holds a kind's two files ("pict.idx" and "pict.dat", "itemloc.dat"
// and "item.dat") is an archive of that kind, and a kind with no file
// names is every regular file that begins with the compound-file
// signature. Names match without regard to case, since copies of discs
// often carry "PICT.IDX" or "Item.Dat"; when a directory holds two
// spellings of one name, the first in byte order is taken. In each
// directory the kinds are looked for in the order of the rules.
#pragma once

#include <string>
#include <vector>

#include "relative_path.h"
#include "source_tree.h"

namespace morn::all {

constexpr int kMaxScanDepth = 32;

enum class ArchiveKind { Pictures, Items, Compound };

// How the scan finds one kind of archive, and where its output goes.
struct ArchiveRule {
    ArchiveKind kind;
    const char* outputTop;  // "pictures", "articles", "storage"
    // The index and data file of an archive that is a directory's pair of
    // files; none for a compound file, found by its signature and given a
    // tree of its own, named after it.
    const char* indexName;
    const char* dataName;

    bool isOneFile() const { return indexName == nullptr; }
};

struct FoundArchive {
    const ArchiveRule* rule;
    ArchiveKind kind;
    std::string directory;  // relative to the source, "" for the source itself
    // The names as spelt on the disc: index and data file of an archive, or
    // the compound file's own name (in `indexName`).
    std::string indexName;
    std::string dataName;
};

struct ScanResult {
    std::vector<FoundArchive> archives;
    std::vector<std::string> problems;  // directories that could not be read or were too deep
};

// Scans the whole of `source` for archives of the kinds of `rules`, which
// the caller keeps.
ScanResult scanSource(const SourceTree& source, const std::vector<ArchiveRule>& rules,
                      int maxDepth = kMaxScanDepth);

}  // namespace morn::all
