// One rescue as its steps share it: the options, the disc being read, the
// sink everything written goes through, the report, the progress line and
// what the exports found. Each step takes it and adds to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ordered_pipeline.h"
#include "output_sink.h"
#include "progress.h"
#include "report.h"
#include "rescue_options.h"
#include "rescued.h"
#include "source_tree.h"

namespace morn::all {

// Articles and pictures are decoded whole into memory up to this size; a
// larger article is reported instead, a larger EMF picture gets no SVG.
constexpr size_t kMaxItemInMemory = 64u << 20;

struct Rescue {
    RescueOptions options;
    const SourceTree* source = nullptr;
    OutputSink* sink = nullptr;
    Report report;
    ProgressMeter* progress = nullptr;  // the line on the terminal, when there is one
    RescuedContents contents;
    std::string title;  // what names the rescue: the index's top page and the book (reader_pages.h)
};

// When the disc holds only part of `file` of an archive (SourceFile::cutShort),
// the report says so once, as one failure: "PATH is cut short: 0 of 83,072
// bytes on the disc", then `consequence` if any. The export then fails no
// item for the part that is missing, which would say the same thousands of
// times and none of them why. True when the file is cut short.
bool reportCutShort(Rescue& rescue, const std::string& path, const SourceFile& file,
                    const std::string& consequence = "");

// Whether the run was asked to stop (Ctrl-C); the exports then take no
// more items.
bool stopAsked(Rescue& rescue);

// Whether the run goes on: not stopped by a failure, nor asked to stop.
inline bool goesOn(Rescue& rescue) { return !rescue.report.stopped && !stopAsked(rescue); }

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
        return going && !stopAsked(rescue_) ? ItemStep::kNext : ItemStep::kStop;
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

}  // namespace morn::all
