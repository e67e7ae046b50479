// What every part of one rescue shares: the open source and output
// directories, the options, the report and what the index will list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html_writer.h"
#include "ordered_pipeline.h"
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
    // Every file this run moved into place, by its path from the output
    // directory: the list a later run goes by to remove what it no longer
    // writes.
    std::vector<std::string> filesWritten;

    void fileWritten(std::string path, uint64_t bytes) {
        report.fileWritten(bytes);
        filesWritten.push_back(std::move(path));
    }
};

// One more article, picture or stream done, written or failed; the bytes
// written for it are those the report gained since `bytesBefore`.
inline void itemDone(Rescue& rescue, uint64_t bytesBefore) {
    if (rescue.progress != nullptr) rescue.progress->itemDone(rescue.report.bytesWritten - bytesBefore);
}

// The pipeline of an export whose items (of type Prepared) are read and
// prepared by the worker threads, each with a WorkerState of its own
// (prepareItem), then settled in item order by settleItem, which counts
// them on the progress line; false from it stops the run.
template <typename Prepared, typename WorkerState>
class ExportPipeline : public PipelineProgram {
public:
    explicit ExportPipeline(Rescue& rescue) : rescue_(rescue) {}

    std::unique_ptr<PipelineWorker> makeWorker() override { return std::make_unique<Worker>(*this); }
    ItemRead read(int64_t, std::unique_ptr<PipelineItem>& item) override {
        item = std::make_unique<Prepared>();
        return ItemRead::kItem;
    }
    ItemStep settle(PipelineItem& item) override {
        uint64_t bytesBefore = rescue_.report.bytesWritten;
        bool going = settleItem(static_cast<Prepared&>(item));
        itemDone(rescue_, bytesBefore);
        return going ? ItemStep::kNext : ItemStep::kStop;
    }
    // Every item is read on a worker; none is run apart.
    ItemStep runAlone(int64_t) override { return ItemStep::kStop; }

protected:
    virtual void prepareItem(WorkerState& state, Prepared& item) = 0;
    virtual bool settleItem(Prepared& item) = 0;

    Rescue& rescue_;

private:
    // A worker thread's state, bound to the export it prepares items for.
    struct Worker : PipelineWorker {
        explicit Worker(ExportPipeline& exporter) : exporter(exporter) {}
        void work(PipelineItem& item) override { exporter.prepareItem(state, static_cast<Prepared&>(item)); }

        ExportPipeline& exporter;
        WorkerState state;
    };
};

// "../" once for each component of `directory` below the output directory.
std::string rootPrefixOf(const std::string& directory);

void exportPictureArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportItemArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportCompoundFile(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);

}  // namespace morn::all
