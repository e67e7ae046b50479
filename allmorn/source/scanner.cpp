// Finding the archives of a disc; see scanner.h.
#include "scanner.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "compound_file.h"
#include "file_io.h"
#include "output_tree.h"
#include "source_tree.h"

namespace morn::all {

namespace {

// A disc may hold a million entries: a Ctrl-C ends the scan where it is,
// and the run then stops as it does between items.
bool stopAsked() { return interruptionSignal() != 0; }

bool sameWithoutCase(const std::string& name, const char* wanted) {
    return ::strcasecmp(name.c_str(), wanted) == 0;
}

bool isCompoundFile(const SourceTree& source, const std::string& directory, const std::string& name) {
    SourceFile file = source.open(directory, name);
    // A file that cannot be opened counts as no compound file, so the scan lists it among the
    // other files.
    return file.isOpen() && cfbHasSignature(file.region);
}

// The result points into `entries` and is valid only as long as that vector is unchanged. A
// directory called "pict.idx" is passed over.
const SourceEntry* findFile(const std::vector<SourceEntry>& entries, const char* wanted) {
    for (const SourceEntry& entry : entries) {
        if (entry.isRegular && sameWithoutCase(entry.name, wanted)) return &entry;
    }
    return nullptr;
}

void addArchives(const SourceTree& source, ScanResult& result, const ArchiveRule& rule,
                 const std::string& path, const std::vector<SourceEntry>& entries) {
    if (rule.isOneFile()) {
        for (const SourceEntry& entry : entries) {
            if (stopAsked()) return;
            // The archive keeps a pointer to `rule`, so the caller's vector of rules must outlive
            // the result and not be changed meanwhile.
            if (entry.isRegular && isCompoundFile(source, path, entry.name))
                result.archives.push_back({&rule, rule.kind, path, entry.name, ""});
        }
        return;
    }
    const SourceEntry* index = findFile(entries, rule.indexName);
    const SourceEntry* data = findFile(entries, rule.dataName);
    if (index != nullptr && data != nullptr)
        result.archives.push_back({&rule, rule.kind, path, index->name, data->name});
}

void scanDirectory(const SourceTree& source, const std::vector<ArchiveRule>& rules, const std::string& path,
                   int depth, int maxDepth, ScanResult& result) {
    // After an interruption each level returns early, and the result holds just what was found
    // until then.
    if (stopAsked()) return;
    std::vector<SourceEntry> entries;
    if (!source.list(path, entries)) {
        result.problems.push_back("cannot read directory " + (path.empty() ? "." : path));
        return;
    }
    // Archives from this index on belong to this directory, as long as the subdirectories are
    // scanned after the loop over the files. Names alone are compared there, and the same name may
    // well occur in other directories.
    const size_t archivesBefore = result.archives.size();
    for (const ArchiveRule& rule : rules) addArchives(source, result, rule, path, entries);
    for (const SourceEntry& entry : entries) {
        if (!entry.isRegular) continue;
        bool ofAnArchive = false;
        for (size_t at = archivesBefore; at < result.archives.size() && !ofAnArchive; ++at)
            ofAnArchive =
                result.archives[at].indexName == entry.name || result.archives[at].dataName == entry.name;
        // With "PICT.IDX", "pict.idx" and "pict.dat" in one directory, the archive takes the first
        // spelling listed, and the other index file lands here.
        if (!ofAnArchive) result.otherFiles.push_back({path, entry.name});
    }
    for (const SourceEntry& entry : entries) {
        if (!entry.isDirectory) continue;
        std::string childPath = joinPath(path, entry.name);
        // The source itself is at depth 0, so with a limit of 32 a directory 32 levels down is
        // still scanned and one at 33 is only reported.
        if (depth + 1 > maxDepth) {
            result.problems.push_back("not scanned, deeper than " + std::to_string(maxDepth) +
                                      " levels: " + childPath);
            continue;
        }
        scanDirectory(source, rules, childPath, depth + 1, maxDepth, result);
    }
}

// The kind and the identities of an archive's files, as bytes: what two
// names of one archive share.
bool archiveIdentity(const SourceTree& source, const FoundArchive& archive, std::string& identity) {
    // The leading kind keeps one file found under two kinds apart. Index comes before data, so the
    // same two files in swapped roles differ as well.
    identity.assign(1, static_cast<char>(archive.kind));
    for (const std::string* name : {&archive.indexName, &archive.dataName}) {
        if (name->empty()) continue;
        FileIdentity file;
        // Without an identity for every file the archive cannot be matched, and `identity` is left
        // incomplete; the caller must not use it.
        if (!source.identify(archive.directory, *name, file)) return false;
        identity.append(reinterpret_cast<const char*>(&file.where), sizeof file.where);
        identity.append(reinterpret_cast<const char*>(&file.which), sizeof file.which);
    }
    return true;
}

}  // namespace

ScanResult scanSource(const SourceTree& source, const std::vector<ArchiveRule>& rules, int maxDepth) {
    ScanResult result;
    scanDirectory(source, rules, "", 0, maxDepth, result);
    return result;
}

std::vector<size_t> repeatedArchives(const SourceTree& source, const std::vector<FoundArchive>& archives) {
    std::vector<size_t> firsts(archives.size(), kFirstOfItsFiles);
    std::unordered_map<std::string, size_t> seen;
    std::string identity;
    for (size_t i = 0; i < archives.size(); i++) {
        // An archive that cannot be identified keeps kFirstOfItsFiles and is not entered in
        // `seen`, so no later one is taken for its repeat.
        if (!archiveIdentity(source, archives[i], identity)) continue;
        // emplace leaves an existing entry alone, so repeats point to the first archive and not to
        // each other: identities A, B, A, A give 0 for both the third and the fourth.
        auto [first, isNew] = seen.emplace(identity, i);
        if (!isNew) firsts[i] = first->second;
    }
    return firsts;
}

}  // namespace morn::all
