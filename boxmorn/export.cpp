// Export of a compound file's tree; see export.h.
//
// The export first names every output (export_plan.h), so that all names are
// settled before anything is written, then writes the planned tree depth
// first through directory descriptors (output_files.h), with an explicit
// stack. Only the nearest kOpenDirectoryLimit levels keep their descriptors
// while deeper ones are written; a level that gave its descriptor up gets it
// back through ".." of its subdirectory, checked to be the very directory it
// left, so that a tree of any depth needs few descriptors and no path. A
// stream's whole sector chain is checked before its output file is created,
// and it is then copied through one fixed buffer, so that memory never grows
// with a stream's size.
#include "export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cfb.h"
#include "export_plan.h"
#include "names.h"
#include "output_files.h"
#include "progress.h"

namespace morn::box {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr size_t kOpenDirectoryLimit = 64;

struct ExportJob {
    CompoundFile& file;
    const ExportPlan& plan;
    std::FILE* messages;
    std::vector<uint8_t> buffer;
    unsigned temporarySerial;
    std::string path;  // of the directory being written, as the messages show it
    ProgressMeter& progress;
};

// One directory of the planned tree on the stack of the walk.
struct OpenDirectory {
    uint32_t directory;
    FileDescriptor descriptor;  // none while a deeper level stands in for it
    dev_t device;
    ino_t inode;
    size_t pathLength;
    size_t nextSubdirectory;
};

// An empty directory path stands for the current directory.
void appendComponent(std::string& directory, std::string_view name) {
    if (!directory.empty() && directory.back() != '/') directory.push_back('/');
    directory += name;
}

// One line, whatever bytes the names hold: control bytes are written as a
// backslash and three octal digits.
void reportSkip(ExportJob& job, std::string_view name, std::string_view reason) {
    std::string path = job.path;
    if (!name.empty()) appendComponent(path, name);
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
    job.progress.erase();
    std::fwrite(line.data(), 1, line.size(), job.messages);
}

// Copies one stream into its file in `directory`; false with the reason why
// not.
bool copyStream(ExportJob& job, int directory, const PlannedStream& planned, std::string& reason) {
    if (isDirectoryEntry(directory, planned.name)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    CfbStream stream;
    if (!cfbOpenStream(job.file, CfbElement{{}, kTypeStream, 0, planned.entryId}, stream)) {
        reason = "its sector chain is damaged";
        return false;
    }
    PendingFile pending;
    if (!beginFile(directory, job.temporarySerial, pending)) {
        reason = std::strerror(errno);
        return false;
    }
    for (;;) {
        int64_t got = cfbReadStream(job.file, stream, job.buffer.data(), job.buffer.size());
        if (got == 0) break;
        if (got < 0) {  // the input changed or failed under us
            abandonFile(pending);
            reason = "the compound file cannot be read";
            return false;
        }
        if (!appendToFile(pending, job.buffer.data(), static_cast<size_t>(got))) {
            reason = std::strerror(errno);
            abandonFile(pending);
            return false;
        }
        job.progress.addBytes(static_cast<uint64_t>(got));
    }
    if (finishFile(pending, planned.name)) return true;
    reason = std::strerror(errno);
    return false;
}

// Names what cannot be exported from a directory and writes its streams.
void writeDirectoryContents(ExportJob& job, const OpenDirectory& open) {
    const PlannedDirectory& planned = job.plan.directories[open.directory];
    for (const PlannedSkip& skip : planned.skips) reportSkip(job, skip.name, skip.reason);
    std::string reason;
    // Every stream counts as done once it has been dealt with, copied or not.
    for (const PlannedStream& stream : planned.streams) {
        if (!copyStream(job, open.descriptor.get(), stream, reason)) reportSkip(job, stream.name, reason);
        job.progress.itemDone(0);
    }
}

void enter(ExportJob& job, std::vector<OpenDirectory>& stack, uint32_t directory, FileDescriptor descriptor) {
    struct stat status;
    if (fstat(descriptor.get(), &status) != 0) {
        reportSkip(job, "", std::strerror(errno));
        return;
    }
    stack.push_back(
        OpenDirectory{directory, std::move(descriptor), status.st_dev, status.st_ino, job.path.size(), 0});
    writeDirectoryContents(job, stack.back());
}

// Pops the top directory; its parent gets its descriptor back if it gave it
// up. A parent that cannot be found again is left with the rest of its
// subdirectories.
void leave(ExportJob& job, std::vector<OpenDirectory>& stack) {
    FileDescriptor finished = std::move(stack.back().descriptor);
    stack.pop_back();
    if (stack.empty()) return;
    OpenDirectory& parent = stack.back();
    job.path.resize(parent.pathLength);
    if (parent.descriptor.isOpen()) return;
    parent.descriptor.reset(openat(finished.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (parent.descriptor.isOpen() && fstat(parent.descriptor.get(), &status) == 0 &&
        status.st_dev == parent.device && status.st_ino == parent.inode)
        return;
    parent.descriptor.reset();
    parent.nextSubdirectory = job.plan.directories[parent.directory].subdirectories.size();
    reportSkip(job, "", "the directory moved during the export");
}

void writeTree(ExportJob& job, int outputDirectory) {
    std::vector<OpenDirectory> stack;
    const std::string& rootName = job.plan.directories[0].name;
    FileDescriptor root = rootName.empty() ? FileDescriptor(fcntl(outputDirectory, F_DUPFD_CLOEXEC, 0))
                                           : enterDirectory(outputDirectory, rootName);
    if (!root.isOpen()) {
        reportSkip(job, rootName, std::strerror(errno));
        return;
    }
    appendComponent(job.path, rootName);
    enter(job, stack, 0, std::move(root));
    while (!stack.empty()) {
        OpenDirectory& top = stack.back();
        job.path.resize(top.pathLength);
        const std::vector<uint32_t>& subdirectories = job.plan.directories[top.directory].subdirectories;
        if (top.nextSubdirectory == subdirectories.size()) {
            leave(job, stack);
            continue;
        }
        const uint32_t child = subdirectories[top.nextSubdirectory++];
        const std::string& name = job.plan.directories[child].name;
        FileDescriptor descriptor = enterDirectory(top.descriptor.get(), name);
        if (!descriptor.isOpen()) {
            reportSkip(job, name, std::strerror(errno));
            continue;
        }
        if (stack.size() >= kOpenDirectoryLimit) top.descriptor.reset();
        appendComponent(job.path, name);
        enter(job, stack, child, std::move(descriptor));
    }
}

bool pathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

void makeDirectories(std::string_view path) {
    for (size_t end = 1; end <= path.size(); end++) {
        if (end < path.size() && path[end] != '/') continue;
        std::string prefix(path.substr(0, end));
        if (!pathExists(prefix)) mkdir(prefix.c_str(), 0777);
    }
}

void exportCompoundFile(const std::string& inputPath, const std::string& outputDir, bool skipFirstByte,
                        std::FILE* messages, int progressTerminal) {
    CompoundFile file;
    if (!cfbOpen(file, inputPath.c_str())) return;
    const ExportPlan plan = planExport(file, rootDirectoryName(inputPath), skipFirstByte);
    uint64_t streams = 0;
    for (const PlannedDirectory& directory : plan.directories) streams += directory.streams.size();
    ProgressMeter progress(progressTerminal, "boxmorn", "streams", streams);
    ExportJob job{file, plan, messages, std::vector<uint8_t>(kCopyChunk), 0, outputDir, progress};
    makeDirectories(outputDir);
    FileDescriptor output(
        open(outputDir.empty() ? "." : outputDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!output.isOpen()) {
        reportSkip(job, "", std::strerror(errno));
        return;
    }
    writeTree(job, output.get());
}

}  // namespace morn::box
