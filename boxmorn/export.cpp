// boxmorn's export of a compound file; see export.h.
//
// The export first names every output (export_plan.h), so that all names
// are settled before anything is written, then has the shared exporter
// write the planned tree, reporting each skip as one line on `messages`
// and each stream on the progress line.
#include "export.h"

#include <fcntl.h>

#include "compound_file.h"
#include "export_plan.h"
#include "file_io.h"
#include "names.h"
#include "output_tree.h"
#include "progress.h"
#include "tree_export.h"

namespace morn::box {

namespace {

class SkipLines : public TreeExportReporter {
public:
    SkipLines(std::FILE* messages, ProgressMeter& progress) : messages_(messages), progress_(progress) {}

    // One line, whatever bytes the names hold: control bytes are written as
    // a backslash and three octal digits. An empty name stands for the
    // directory itself.
    void report(const std::string& directoryPath, const std::string& name, const std::string& reason) {
        const std::string path = name.empty() ? directoryPath : appendPathComponent(directoryPath, name);
        std::string line = "boxmorn: skipped ";
        for (char byte : path) {
            const unsigned char code = static_cast<unsigned char>(byte);
            if (code >= 0x20 && code != 0x7F) {
                line.push_back(byte);
            } else {
                line += {'\\', static_cast<char>('0' + (code >> 6)), static_cast<char>('0' + (code >> 3 & 7)),
                         static_cast<char>('0' + (code & 7))};
            }
        }
        line += ": ";
        line += reason;
        line += '\n';
        progress_.erase();
        std::fwrite(line.data(), 1, line.size(), messages_);
    }

    void skipped(const std::string& directoryPath, const std::string& name,
                 const std::string& reason) override {
        report(directoryPath, name, reason);
    }
    void writeFailed(const std::string& directoryPath, const std::string& name,
                     const IoError& error) override {
        report(directoryPath, name, error.reason());
    }
    void directoryAbandoned(const std::string& directoryPath, const std::string& reason) override {
        report(directoryPath, "", reason);
    }
    void bytesCopied(uint64_t count) override { progress_.addBytes(count); }
    // Every stream counts as done once it has been dealt with, copied or not.
    void streamEnded(uint64_t) override { progress_.itemDone(0); }

private:
    std::FILE* messages_;
    ProgressMeter& progress_;
};

}  // namespace

void exportCompoundFile(const std::string& inputPath, const std::string& outputDir, bool skipFirstByte,
                        std::FILE* messages, int progressTerminal) {
    setStagingProgramName("boxmorn");
    FileDescriptor input = openForReading(inputPath.c_str());
    CompoundFile file;
    if (!input.isOpen() || !cfbOpen(file, input.get())) return;
    const ExportPlan plan = planExport(file, rootDirectoryName(inputPath), skipFirstByte);
    uint64_t streams = 0;
    for (const PlannedDirectory& directory : plan.directories) streams += directory.streams.size();
    ProgressMeter progress(progressTerminal, "boxmorn", "streams", streams);
    SkipLines reporter(messages, progress);
    // A directory that cannot be made shows when the output is opened.
    IoError unmade;
    makeDirectoriesAlong(outputDir, unmade);
    FileDescriptor output(
        open(outputDir.empty() ? "." : outputDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!output.isOpen()) {
        reporter.report(outputDir, "", IoError{errno}.reason());
        return;
    }
    const std::string& rootName = plan.directories[0].name;
    IoError error;
    FileDescriptor root = rootName.empty() ? FileDescriptor(fcntl(output.get(), F_DUPFD_CLOEXEC, 0))
                                           : openDirectoryIn(output.get(), rootName, error);
    if (!root.isOpen()) {
        if (!error.failed()) error.set("cannot open directory");
        reporter.report(outputDir, rootName, error.reason());
        return;
    }
    writeExportTree(file, plan, std::move(root), appendPathComponent(outputDir, rootName), reporter);
}

}  // namespace morn::box
