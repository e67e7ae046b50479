// A compound file into storage/<its path on the disc>/: one directory per
// storage and one file per stream, under the names boxmorn gives them
// (export_plan.h: where elements clash, the one that would be lost gets
// "~2", "~3" and so on appended), written by the same exporter
// (tree_export.h).
//
// Every element boxmorn would skip and every stream that cannot be read or
// written goes into the report, and a failure that leaves nothing writable
// stops the run before the next stream or storage.
#include <string>

#include "archive_kinds.h"
#include "compound_file.h"
#include "export_plan.h"
#include "file_io.h"
#include "tree_export.h"

namespace morn::all {

namespace {

// The report's account of one compound file's export.
class StorageReport : public TreeExportReporter {
public:
    explicit StorageReport(Rescue& rescue) : rescue_(rescue) {}

    bool shouldStop() override { return !goesOn(rescue_); }
    void skipped(const std::string& directoryPath, const std::string& name,
                 const std::string& reason) override {
        fail(directoryPath + "/" + name, reason);
    }
    void writeFailed(const std::string& directoryPath, const std::string& name,
                     const IoError& error) override {
        fail(directoryPath + "/" + name, error.message());
        rescue_.report.stopOn(error);
    }
    void directoryFailed(const std::string& directoryPath, const std::string& name, const IoError& error,
                         uint64_t streamsLost) override {
        fail(directoryPath + "/" + name, error.message() + lostStreamsNote(streamsLost));
        rescue_.report.stopOn(error);
    }
    void directoryAbandoned(const std::string& directoryPath, const std::string& reason,
                            uint64_t streamsLost) override {
        fail(directoryPath, reason + lostStreamsNote(streamsLost));
    }
    void streamWritten(const std::string& directoryPath, const std::string& name, uint64_t bytes) override {
        rescue_.sink->writtenInPlace(directoryPath + "/" + name, bytes, OutputRole::kStream);
        ++streams_;
    }
    void streamEnded(uint64_t bytesWritten) override {
        if (rescue_.progress != nullptr) rescue_.progress->itemDone(bytesWritten);
    }
    void directoryMade(const std::string& path) override {
        rescue_.sink->directoryMade(path);
        ++storages_;
    }

    size_t streams() const { return streams_; }
    size_t storages() const { return storages_; }
    size_t failed() const { return failed_; }

private:
    void fail(const std::string& what, const std::string& reason) {
        rescue_.report.failed(what, reason);
        ++failed_;
    }

    Rescue& rescue_;
    size_t streams_ = 0;
    size_t storages_ = 0;
    size_t failed_ = 0;
};

}  // namespace

void exportCompoundFile(Rescue& rescue, const FoundArchive& archive, const std::string& outputPath) {
    std::string filePath = joinPath(archive.directory, archive.indexName);
    rescue.report.found.push_back("compound file " + filePath);
    // The file, found without following links, is opened here and read
    // through this descriptor.
    SourceFile input = rescue.source->open(archive.directory, archive.indexName);
    CompoundFile file;
    std::string refusal = "cannot be opened";
    if (!input.isOpen() || !cfbOpen(file, input.region.asLongAsNow(), refusal)) {
        rescue.report.failed(filePath, refusal);
        return;
    }
    IoError failure;
    OutputDirectory directory;
    if (!rescue.sink->openDirectory(outputPath, OutputRole::kStream, directory, failure)) {
        rescue.report.failedToWrite(outputPath, failure);
        return;
    }
    ExportPlan plan = planExport(file, "", false);
    StorageReport report(rescue);
    // The streams are copied through one buffer, never held whole: they go
    // through the directory the sink opened and are told to it as written.
    writeExportTree(file, plan, std::move(directory.descriptor), outputPath, report);
    rescue.report.written.push_back("compound file " + filePath + ": " + std::to_string(report.streams()) +
                                    " streams in " + std::to_string(report.storages() + 1) +
                                    " directories into " + outputPath + "/; " +
                                    std::to_string(report.failed()) + " failed");
    rescue.contents.storages.push_back({filePath, outputPath});
}

}  // namespace morn::all
