// Output directories of the archives; see output_paths.h.
#include "output_paths.h"

#include <map>
#include <set>

#include "names.h"

namespace morn::all {

namespace {

// The names given inside one output directory: each spelling asked for and
// the name it got, and the keys of all names given.
struct GivenNames {
    std::map<std::string, std::string> bySpelling;
    std::set<std::string> keys;
};

// One settler must serve all archives of a run, since a clash shows only against names given
// earlier.
class OutputPathSettler {
public:
    // Each component is settled inside its already settled parent. After "pictures/DATA", the path
    // "pictures/data/x" becomes "pictures/data~2/x".
    std::string settle(const std::string& path) {
        std::string settled;
        size_t start = 0;
        while (start < path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string component = path.substr(start, slash - start);
            start = slash + 1;
            if (component.empty()) continue;
            settled = joinPath(settled, nameIn(settled, component));
        }
        return settled;
    }

private:
    std::string nameIn(const std::string& directory, const std::string& spelling) {
        GivenNames& given = directories_[directory];
        auto known = given.bySpelling.find(spelling);
        // Looking up the spelling first lets two archives in one directory share their output
        // directory; otherwise the second would clash with its own key and get "~2".
        if (known != given.bySpelling.end()) return known->second;
        std::string name = spelling;
        // Suffixed names are tested as well, so if a directory really called "data~2" came
        // earlier, the next try is "data~3".
        for (unsigned suffix = 2; given.keys.count(nameKey(name)) != 0; suffix++)
            name = spelling + "~" + std::to_string(suffix);
        given.keys.insert(nameKey(name));
        given.bySpelling.emplace(spelling, name);
        return name;
    }

    // Keyed by the settled path of the directory, so the children of "DATA" and "data~2" do not
    // compete for names.
    std::map<std::string, GivenNames> directories_;
};

}  // namespace

std::vector<std::string> settleOutputPaths(const std::vector<FoundArchive>& archives) {
    OutputPathSettler settler;
    std::vector<std::string> paths;
    paths.reserve(archives.size());
    for (const FoundArchive& archive : archives) {
        std::string path = joinPath(archive.rule->outputTop, archive.directory);
        // The file's name becomes a directory level, which keeps several one-file archives from
        // the same directory apart.
        if (archive.rule->isOneFile()) path = joinPath(path, archive.indexName);
        paths.push_back(settler.settle(path));
    }
    return paths;
}

}  // namespace morn::all
