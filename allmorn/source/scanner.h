// Finding the archives of a disc.
//
// The scan walks the source (a directory, or a disc read in place) depth
// first in byte order of the names, without following symbolic links and
// no deeper than kMaxScanDepth levels. A directory that holds "pict.idx" and "pict.dat" is a picture
// archive, one that holds "itemloc.dat" and "item.dat" an item archive,
// and every regular file that begins with the compound-file signature is a
// compound file. Names match without regard to case, since copies of discs
// often carry "PICT.IDX" or "Item.Dat"; when a directory holds two
// spellings of one name, the first in byte order is taken.
#pragma once

#include <string>
#include <vector>

#include "source_tree.h"

namespace morn::all {

constexpr int kMaxScanDepth = 32;

enum class ArchiveKind { Pictures, Items, Compound };

struct FoundArchive {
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

// Scans the whole of `source`.
ScanResult scanSource(const SourceTree& source, int maxDepth = kMaxScanDepth);

// `directory` + "/" + `name`, or `name` alone at the top.
std::string joinPath(const std::string& directory, const std::string& name);

}  // namespace morn::all
