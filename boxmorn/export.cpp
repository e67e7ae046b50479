// boxmorn's export of a compound file; see export.h.
//
// The export first names every output (export_plan.h), so that all names
// are settled before anything is written, then has the shared exporter
// write the planned tree, reporting each skip as one line on `messages`
// and each stream on the progress line. Whether anything was skipped is
// what the exit status tells.
#include "export.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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
    void report(const std::string& directoryPath, const std::string& name, const std::string& reason,
                uint64_t streamsLost = 0) {
        const std::string path = name.empty() ? directoryPath : joinPath(directoryPath, name);
        std::string line = "boxmorn: skipped ";
        appendVisible(line, path);
        line += ": ";
        line += reason;
        line += lostStreamsNote(streamsLost);
        line += '\n';
        say(line);
    }
    // A line that is not about one element: the output directory, say.
    void problem(const std::string& text) {
        std::string line = "boxmorn: ";
        appendVisible(line, text);
        line += '\n';
        say(line);
    }
    bool skippedAny() const { return skippedAny_; }

    void skipped(const std::string& directoryPath, const std::string& name,
                 const std::string& reason) override {
        report(directoryPath, name, reason);
    }
    void writeFailed(const std::string& directoryPath, const std::string& name,
                     const IoError& error) override {
        report(directoryPath, name, error.reason());
    }
    void directoryFailed(const std::string& directoryPath, const std::string& name, const IoError& error,
                         uint64_t streamsLost) override {
        report(directoryPath, name, error.reason(), streamsLost);
    }
    void directoryAbandoned(const std::string& directoryPath, const std::string& reason,
                            uint64_t streamsLost) override {
        report(directoryPath, "", reason, streamsLost);
    }
    void bytesCopied(uint64_t count) override { progress_.addBytes(count); }
    // Every stream counts as done once it has been dealt with, copied or not.
    void streamEnded(uint64_t) override { progress_.itemDone(0); }

private:
    static void appendVisible(std::string& line, const std::string& text) {
        for (char byte : text) {
            const unsigned char code = static_cast<unsigned char>(byte);
            if (code >= 0x20 && code != 0x7F) {
                line.push_back(byte);
            } else {
                line += {'\\', static_cast<char>('0' + (code >> 6)), static_cast<char>('0' + (code >> 3 & 7)),
                         static_cast<char>('0' + (code & 7))};
            }
        }
    }
    void say(const std::string& line) {
        skippedAny_ = true;
        progress_.erase();
        std::fwrite(line.data(), 1, line.size(), messages_);
    }

    std::FILE* messages_;
    ProgressMeter& progress_;
    bool skippedAny_ = false;
};

// Why the input cannot be read, or empty when it is open as `input`.
std::string openInput(const std::string& inputPath, FileDescriptor& input) {
    input = openForReading(inputPath.c_str());
    if (!input.isOpen()) {
        const int openError = errno;
        struct stat status;
        if (stat(inputPath.c_str(), &status) != 0 || S_ISREG(status.st_mode))
            return IoError{openError, "cannot open", inputPath}.message();
        if (S_ISDIR(status.st_mode)) return inputPath + " is a directory, not a compound file";
        return inputPath + " is not a regular file";
    }
    return "";
}

ExportResult refuseInput(const std::string& refusal, std::FILE* messages) {
    std::string line = "boxmorn: " + refusal + "\n";
    std::fwrite(line.data(), 1, line.size(), messages);
    return ExportResult::InputRefused;
}

}  // namespace

ExportResult exportCompoundFile(const ExportRequest& request) {
    FileDescriptor input;
    const std::string refusal = openInput(request.inputPath, input);
    if (!refusal.empty()) return refuseInput(refusal, request.messages);
    return exportCompoundFile(wholeFile(input.get()), request.inputPath, request);
}

ExportResult exportCompoundFile(const FileRegion& input, const std::string& fileName,
                                const ExportRequest& request) {
    setStagingProgramName("boxmorn");
    CompoundFile file;
    std::string refusal;
    if (!cfbOpen(file, input, refusal))
        return refuseInput(request.inputPath + " " + refusal, request.messages);
    const ExportPlan plan = planExport(file, rootDirectoryName(fileName), request.skipFirstByte);
    uint64_t streams = 0;
    for (const PlannedDirectory& directory : plan.directories) streams += directory.streams.size();
    ProgressMeter progress(request.progressTerminal, "boxmorn", "streams", streams);
    SkipLines reporter(request.messages, progress);
    IoError error;
    // Named as the user gave it, without the "/" that joins it to the tree.
    std::string outputRoot = request.outputDir;
    if (outputRoot.size() > 1 && outputRoot.back() == '/') outputRoot.pop_back();
    FileDescriptor output = openOutputRoot(outputRoot, error);
    if (!output.isOpen()) {
        reporter.problem(error.message() + ": nothing exported");
        return ExportResult::SomethingSkipped;
    }
    const std::string& rootName = plan.directories[0].name;
    FileDescriptor root;
    if (rootName.empty()) {
        root.reset(fcntl(output.get(), F_DUPFD_CLOEXEC, 0));
        if (root.isOpen()) {
            removeStaleTemporaries(root.get());
        } else {
            error.set("cannot open directory");
        }
    } else {
        root = openDirectoryIn(output.get(), rootName, error);
    }
    if (!root.isOpen()) {
        reporter.directoryFailed(request.outputDir, rootName, error, streams);
    } else {
        writeExportTree(file, plan, std::move(root), joinPath(request.outputDir, rootName), reporter);
    }
    return reporter.skippedAny() ? ExportResult::SomethingSkipped : ExportResult::Complete;
}

}  // namespace morn::box
