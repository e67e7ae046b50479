// The kinds of archive in one table; see archive_kinds.h.
#include "archive_kinds.h"

#include "page_paths.h"

namespace morn::all {

namespace {

using ExportFunction = void (*)(Rescue&, const FoundArchive&, const std::string&);

struct ArchiveKindRow {
    ArchiveRule rule;
    ExportFunction exportArchive;
};

// Row order is the order archiveRules() hands to the scan; the compound row leaves both file names
// and the last rule field null.
const ArchiveKindRow kArchiveKinds[] = {
    {{ArchiveKind::Pictures, "pictures", "pict.idx", "pict.dat", pictureArchiveWrites}, exportPictureArchive},
    {{ArchiveKind::Items, "articles", "itemloc.dat", "item.dat", itemArchiveWrites}, exportItemArchive},
    {{ArchiveKind::Compound, "storage", nullptr, nullptr, nullptr}, exportCompoundFile},
};

}  // namespace

const std::vector<ArchiveRule>& archiveRules() {
    // Built from the table on the first call and kept until the program ends, so callers may hold
    // the reference.
    static const std::vector<ArchiveRule> rules = [] {
        std::vector<ArchiveRule> all;
        for (const ArchiveKindRow& row : kArchiveKinds) all.push_back(row.rule);
        return all;
    }();
    return rules;
}

void exportArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath) {
    // The first row of the same kind wins: an Items archive skips the pictures row and runs
    // exportItemArchive. A kind without a row exports nothing.
    for (const ArchiveKindRow& row : kArchiveKinds) {
        if (row.rule.kind == archive.kind) {
            row.exportArchive(rescue, archive, outputPath);
            // Reached even when the export gave up early, since exports return nothing and record
            // failures in the report.
            rescue.report.endArchive(joinPath(archive.directory, archive.indexName));
            return;
        }
    }
}

}  // namespace morn::all
