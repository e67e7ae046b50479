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
//
// Every other regular file the scan meets (a README.TXT, a picture for the
// box) is kept in the order met, so that the report can list it and the
// rescue copy what a browser shows (archives/other_files.h).
//
// A disc may give one archive several names: directories of hard links,
// or a damaged or hostile image whose entries give the same extents again
// and again, thousands of times. Such an archive is rescued once, under
// the first of its names (repeatedArchives).
#pragma once

#include <cstddef>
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
    // Whether the export writes something named `name` into the archive's
    // output directory, as a file system that ignores case sees names:
    // what no other archive's output may be named there. None for a
    // compound file, whose tree may take any name and has no other output
    // inside it (source/output_paths.h).
    bool (*writesName)(const std::string& name);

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

// A regular file of the source that is no file of an archive.
struct OtherFile {
    std::string directory;  // relative to the source, "" for the source itself
    std::string name;       // as spelt on the disc
};

struct ScanResult {
    std::vector<FoundArchive> archives;
    std::vector<OtherFile> otherFiles;
    std::vector<std::string> problems;  // directories that could not be read or were too deep
};

// Scans the whole of `source` for archives of the kinds of `rules`, which
// the caller keeps.
ScanResult scanSource(const SourceTree& source, const std::vector<ArchiveRule>& rules,
                      int maxDepth = kMaxScanDepth);

constexpr size_t kFirstOfItsFiles = static_cast<size_t>(-1);

// For each of `archives`, the first archive before it of the same kind
// whose files are the very same files of `source` (FileIdentity), each in
// its place: index and data file, or the compound file; kFirstOfItsFiles
// when there is none, or the source cannot tell.
std::vector<size_t> repeatedArchives(const SourceTree& source, const std::vector<FoundArchive>& archives);

}  // namespace morn::all
