// Writing a planned compound-file tree; see tree_export.h.
//
// The planned tree is written depth first through directory descriptors
// (output_tree.h), with an explicit stack. Only the nearest
// kOpenDirectoryLimit levels keep their descriptors while deeper ones are
// written; a level that gave its descriptor up gets it back through ".." of
// its subdirectory, checked to be the very directory it left, so that a
// tree of any depth needs few descriptors and no path. A stream's whole
// sector chain is checked before its output file is created, and it is
// then copied through one fixed buffer, so that memory never grows with a
// stream's size. An empty stream costs two system calls: its file's open
// and close, or a failed open and a look at the empty file already there.
#include "tree_export.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "output_tree.h"

namespace morn {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr size_t kOpenDirectoryLimit = 64;

// One directory of the planned tree on the stack of the walk.
struct OpenDirectory {
    uint32_t directory;
    FileDescriptor descriptor;  // none while a deeper level stands in for it
    dev_t device;
    ino_t inode;
    size_t pathLength;
    size_t nextSubdirectory;
};

class TreeWalk {
public:
    TreeWalk(CompoundFile& file, const ExportPlan& plan, TreeExportReporter& reporter, std::string rootPath)
        : file_(file),
          plan_(plan),
          reporter_(reporter),
          buffer_(kCopyChunk),
          path_(std::move(rootPath)),
          streamsBelow_(plan.directories.size()) {
        // A subdirectory always comes after its parent in the plan.
        for (size_t directory = plan.directories.size(); directory-- > 0;) {
            streamsBelow_[directory] += plan.directories[directory].streams.size();
            for (uint32_t child : plan.directories[directory].subdirectories)
                streamsBelow_[directory] += streamsBelow_[child];
        }
    }

    void run(FileDescriptor root);

private:
    bool enter(uint32_t directory, FileDescriptor descriptor, const std::string& parentPath,
               const std::string& name);
    bool writeDirectoryContents(const OpenDirectory& open);
    uint64_t copyStream(int directory, const PlannedStream& planned);
    void leave();

    CompoundFile& file_;
    const ExportPlan& plan_;
    TreeExportReporter& reporter_;
    std::vector<uint8_t> buffer_;
    std::string path_;  // of the directory being written
    std::vector<OpenDirectory> stack_;
    std::vector<uint64_t> streamsBelow_;  // per planned directory: its streams and all below it
};

// Copies one stream into its file in `directory`: the bytes written, or 0
// with the failure told to the reporter.
uint64_t TreeWalk::copyStream(int directory, const PlannedStream& planned) {
    CfbStream stream;
    if (!cfbOpenStream(file_, CfbElement{{}, kTypeStream, 0, planned.entryId}, stream)) {
        reporter_.skipped(path_, planned.name, "its sector chain is damaged");
        return 0;
    }
    IoError error;
    if (stream.size == 0) {
        if (!writeEmptyFile(directory, planned.name, error)) {
            reporter_.writeFailed(path_, planned.name, error);
        } else {
            reporter_.streamWritten(path_, planned.name, 0);
        }
        return 0;
    }
    StagedFile output;
    if (!output.create(directory, planned.name, error)) {
        reporter_.writeFailed(path_, planned.name, error);
        return 0;
    }
    uint64_t bytes = 0;
    for (;;) {
        // A long stream is dropped, not finished, when the walk is ended.
        if (reporter_.shouldStop()) return 0;
        int64_t got = cfbReadStream(file_, stream, buffer_.data(), buffer_.size());
        if (got == 0) break;
        if (got < 0) {  // the input changed or failed under us
            reporter_.skipped(path_, planned.name, "the compound file cannot be read");
            return 0;
        }
        if (!output.write(buffer_.data(), static_cast<size_t>(got), error)) {
            reporter_.writeFailed(path_, planned.name, error);
            return 0;
        }
        bytes += static_cast<uint64_t>(got);
        reporter_.bytesCopied(static_cast<uint64_t>(got));
    }
    if (!output.moveIntoPlace(error)) {
        reporter_.writeFailed(path_, planned.name, error);
        return 0;
    }
    reporter_.streamWritten(path_, planned.name, bytes);
    return bytes;
}

// Names what cannot be exported from a directory and writes its streams;
// false when the reporter ended the walk.
bool TreeWalk::writeDirectoryContents(const OpenDirectory& open) {
    const PlannedDirectory& planned = plan_.directories[open.directory];
    for (const PlannedSkip& skip : planned.skips) reporter_.skipped(path_, skip.name, skip.reason);
    for (const PlannedStream& stream : planned.streams) {
        if (reporter_.shouldStop()) return false;
        reporter_.streamEnded(copyStream(open.descriptor.get(), stream));
    }
    return true;
}

// Pushes a directory whose descriptor is open and writes what it holds;
// false when the reporter ended the walk.
bool TreeWalk::enter(uint32_t directory, FileDescriptor descriptor, const std::string& parentPath,
                     const std::string& name) {
    struct stat status;
    if (fstat(descriptor.get(), &status) != 0) {
        reporter_.directoryFailed(parentPath, name, IoError{errno, "cannot open directory", name},
                                  streamsBelow_[directory]);
        return true;
    }
    stack_.push_back(
        OpenDirectory{directory, std::move(descriptor), status.st_dev, status.st_ino, path_.size(), 0});
    return writeDirectoryContents(stack_.back());
}

// Pops the top directory; its parent gets its descriptor back if it gave it
// up. A parent that cannot be found again is left with the rest of its
// subdirectories.
void TreeWalk::leave() {
    FileDescriptor finished = std::move(stack_.back().descriptor);
    stack_.pop_back();
    if (stack_.empty()) return;
    OpenDirectory& parent = stack_.back();
    path_.resize(parent.pathLength);
    if (parent.descriptor.isOpen()) return;
    parent.descriptor.reset(openat(finished.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (parent.descriptor.isOpen() && fstat(parent.descriptor.get(), &status) == 0 &&
        status.st_dev == parent.device && status.st_ino == parent.inode)
        return;
    parent.descriptor.reset();
    const std::vector<uint32_t>& subdirectories = plan_.directories[parent.directory].subdirectories;
    uint64_t streamsLost = 0;
    for (size_t next = parent.nextSubdirectory; next < subdirectories.size(); next++)
        streamsLost += streamsBelow_[subdirectories[next]];
    parent.nextSubdirectory = subdirectories.size();
    reporter_.directoryAbandoned(path_, "the directory moved during the export", streamsLost);
}

void TreeWalk::run(FileDescriptor root) {
    if (!enter(0, std::move(root), path_, "")) return;
    while (!stack_.empty()) {
        if (reporter_.shouldStop()) return;
        OpenDirectory& top = stack_.back();
        path_.resize(top.pathLength);
        const std::vector<uint32_t>& subdirectories = plan_.directories[top.directory].subdirectories;
        if (top.nextSubdirectory == subdirectories.size()) {
            leave();
            continue;
        }
        const uint32_t child = subdirectories[top.nextSubdirectory++];
        const std::string& name = plan_.directories[child].name;
        IoError error;
        FileDescriptor descriptor = openDirectoryIn(top.descriptor.get(), name, error);
        if (!descriptor.isOpen()) {
            reporter_.directoryFailed(path_, name, error, streamsBelow_[child]);
            continue;
        }
        if (stack_.size() >= kOpenDirectoryLimit) top.descriptor.reset();
        const std::string parentPath = path_;
        path_ = joinPath(std::move(path_), name);
        reporter_.directoryMade(path_);
        if (!enter(child, std::move(descriptor), parentPath, name)) return;
    }
}

}  // namespace

std::string lostStreamsNote(uint64_t streamsLost) {
    if (streamsLost == 0) return "";
    return " (" + std::to_string(streamsLost) + (streamsLost == 1 ? " stream" : " streams") +
           " in it not exported)";
}

void writeExportTree(CompoundFile& file, const ExportPlan& plan, FileDescriptor root,
                     const std::string& rootPath, TreeExportReporter& reporter) {
    TreeWalk walk(file, plan, reporter, rootPath);
    walk.run(std::move(root));
}

}  // namespace morn
