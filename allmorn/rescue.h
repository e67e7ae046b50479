// What every part of one rescue shares: the open source and output
// directories, the options, the report and what the index will list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "html_writer.h"
#include "progress.h"
#include "report.h"
#include "scanner.h"

namespace morn::all {

// Articles and pictures are decoded whole into memory up to this size; a
// larger article is reported instead, a larger EMF picture gets no SVG.
constexpr size_t kMaxItemInMemory = 64u << 20;

struct Rescue {
    int sourceRoot = -1;
    int outputRoot = -1;
    int threads = 1;
    bool html = true;
    bool svg = true;
    Report report;
    std::vector<IndexedArticle> articles;
    std::vector<IndexedPictures> pictures;
    std::vector<IndexedStorage> storages;
    ProgressMeter* progress = nullptr;  // the line on the terminal, when there is one
};

// One more article, picture or stream done, written or failed; the bytes
// written for it are those the report gained since `bytesBefore`.
inline void itemDone(Rescue& rescue, uint64_t bytesBefore) {
    if (rescue.progress != nullptr) rescue.progress->itemDone(rescue.report.bytesWritten - bytesBefore);
}

// "../" once for each component of `directory` below the output directory.
std::string rootPrefixOf(const std::string& directory);

void exportPictureArchive(Rescue& rescue, const FoundArchive& archive);
void exportItemArchive(Rescue& rescue, const FoundArchive& archive);
void exportCompoundFile(Rescue& rescue, const FoundArchive& archive);

}  // namespace morn::all
