// Output directories of the archives; see output_paths.h.
#include "output_paths.h"

#include <map>
#include <set>

#include "names.h"

namespace morn::all {

namespace {

// The names given inside one output directory: each spelling asked for
// and the name it got, apart for a directory of the disc and for a file
// (a compound file's tree, an other file's copy), and the keys of all
// names given or taken.
struct GivenNames {
    std::map<std::string, std::string> directories;
    std::map<std::string, std::string> files;
    std::set<std::string> keys;
};

class OutputPathSettler {
public:
    // `topNames`, taken at the top of OUTDIR; `archives`, whose exports
    // take their names inside their output directories.
    OutputPathSettler(const std::vector<std::string>& topNames, const std::vector<FoundArchive>& archives) {
        for (const std::string& name : topNames) directories_[""].keys.insert(nameKey(name));
        for (const FoundArchive& archive : archives) {
            if (archive.rule->writesName != nullptr) writers_.emplace(wantedPath(archive), archive.rule);
        }
    }

    std::string settle(const FoundArchive& archive) {
        return settlePath(wantedPath(archive), archive.rule->isOneFile());
    }

    // `path` as the disc spells it; its last component is a file's name
    // (`lastIsFile`), kept apart from a directory's.
    std::string settlePath(const std::string& path, bool lastIsFile) {
        std::string wanted;
        std::string settled;
        size_t start = 0;
        while (start < path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string component = path.substr(start, slash - start);
            start = slash + 1;
            if (component.empty()) continue;
            const bool isFile = lastIsFile && start >= path.size();
            settled = joinPath(settled, nameIn(settled, wanted, component, isFile));
            wanted = joinPath(wanted, component);
        }
        return settled;
    }

    // The path as the disc spells it: pictures/DIR, storage/DIR/FILE.
    static std::string wantedPath(const FoundArchive& archive) {
        std::string path = archive.rule->outputTop;
        if (!archive.directory.empty()) path = joinPath(path, archive.directory);
        if (archive.rule->isOneFile()) path = joinPath(path, archive.indexName);
        return path;
    }

private:
    // The name of `spelling` in the settled `directory`, which the disc
    // spells `wanted`.
    std::string nameIn(const std::string& directory, const std::string& wanted, const std::string& spelling,
                       bool isFile) {
        GivenNames& given = directories_[directory];
        std::map<std::string, std::string>& bySpelling = isFile ? given.files : given.directories;
        auto known = bySpelling.find(spelling);
        if (known != bySpelling.end()) return known->second;
        auto writer = writers_.find(wanted);
        const ArchiveRule* rule = writer == writers_.end() ? nullptr : writer->second;
        std::string name = spelling;
        for (unsigned suffix = 2;
             given.keys.count(nameKey(name)) != 0 || (rule != nullptr && rule->writesName(name)); suffix++)
            name = spelling + "~" + std::to_string(suffix);
        given.keys.insert(nameKey(name));
        bySpelling.emplace(spelling, name);
        return name;
    }

    std::map<std::string, GivenNames> directories_;
    // The archives whose exports write names of their own into their
    // output directories, by the path the disc spells.
    std::map<std::string, const ArchiveRule*> writers_;
};

}  // namespace

std::vector<std::string> settleOtherFilePaths(const std::vector<OtherFile>& files) {
    OutputPathSettler settler({}, {});
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const OtherFile& file : files)
        paths.push_back(
            settler.settlePath(joinPath(joinPath(kOtherFilesTop, file.directory), file.name), true));
    return paths;
}

std::vector<std::string> settleOutputPaths(const std::vector<FoundArchive>& archives,
                                           const std::vector<std::string>& topNames) {
    OutputPathSettler settler(topNames, archives);
    std::vector<std::string> paths;
    paths.reserve(archives.size());
    for (const FoundArchive& archive : archives) paths.push_back(settler.settle(archive));
    return paths;
}

}  // namespace morn::all
