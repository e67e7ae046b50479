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
#include "source_tree.h"
#include "zim_output.h"

namespace morn::all {

// Articles and pictures are decoded whole into memory up to this size; a
// larger article is reported instead, a larger EMF picture gets no SVG.
constexpr size_t kMaxItemInMemory = 64u << 20;

// An article written as text, for its page and the index.
struct RescuedArticle {
    uint32_t item = 0;  // its item number, which names its files
    std::string title;  // as found, clipped; may be empty
    std::string reading;
    std::vector<std::string> anchors;  // the ids it carries as its own
    uint64_t textBytes = 0;            // of its "<item>.txt"
};

// An item archive's articles, in item order.
struct RescuedItemArchive {
    std::string directory;   // on the disc, "" at the top
    std::string outputPath;  // "articles/DATA/TEXT"
    std::vector<RescuedArticle> articles;
};

struct Rescue {
    const SourceTree* source = nullptr;
    std::string volumeLabel;  // of a disc read in place, when it has one
    int outputRoot = -1;
    int threads = 1;
    bool html = true;  // the pages are written as files
    bool svg = true;
    ZimOutput* zim = nullptr;  // the ZIM file the pages and files go into too, when one is asked for
    Report report;
    std::vector<RescuedItemArchive> itemArchives;
    std::vector<IndexedPictures> pictures;
    std::vector<IndexedStorage> storages;
    ProgressMeter* progress = nullptr;  // the line on the terminal, when there is one
    // Every file this run moved into place, by its path from the output
    // directory: the list a later run goes by to remove what it no longer
    // writes.
    std::vector<std::string> filesWritten;
    std::vector<std::string> directoriesMade;  // that may stay empty

    void fileWritten(std::string path, uint64_t bytes) {
        report.fileWritten(bytes);
        filesWritten.push_back(std::move(path));
    }
};

// Whether the run makes HTML pages at all: as files, or for the ZIM file.
inline bool makesPages(const Rescue& rescue) { return rescue.html || rescue.zim != nullptr; }

// Puts a finished page (or the style sheet) where the run's pages go: the
// file `name` in `directory`, at `path` from the output directory, unless
// --no-html was given, and an entry titled `title` of the ZIM file when
// there is one. False with `failure` when the file failed.
bool deliverPage(Rescue& rescue, int directory, const std::string& name, const std::string& path,
                 const std::string& html, const std::string& title, IoError& failure);

// Whether the run was asked to stop (Ctrl-C); the exports then take no
// more items.
bool stopAsked(Rescue& rescue);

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

// "../" once for each component of `directory` below the output directory.
std::string rootPrefixOf(const std::string& directory);

void exportPictureArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportItemArchive(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);
void exportCompoundFile(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath);

// An item archive's articles in reading order, and the index page that
// lists each.
struct ArticleOrder {
    std::vector<size_t> sorted;         // positions in its `articles`
    std::vector<std::string> listedOn;  // for each of them: a path from the output directory
    std::vector<std::string> listedOnLabel;
};

// The pages of every article written, once all are: a page links the
// articles before and after it in reading order and the articles it
// refers to, wherever on the disc they are.
void writeArticlePages(Rescue& rescue, const std::vector<ArticleOrder>& orders);

}  // namespace morn::all
