// A compound file into storage/<its path on the disc>/: one directory per
// storage and one file per stream, named as boxmorn names them.
//
// Every directory and file is made relative to its parent's descriptor
// (output_tree.h). Where two elements of one storage come out under the
// same name, or an element's name is empty, the later one gets "~2" (then
// "~3", and so on) appended, so that no stream the file holds intact is
// lost. A stream whose sector chain is damaged, a storage whose elements
// cannot all be reached, and storages nested deeper than kMaxStorageDepth
// are reported.
#include <unistd.h>

#include <set>
#include <vector>

#include "cfb.h"
#include "names.h"
#include "output_tree.h"
#include "rescue.h"

namespace morn::all {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
// Each open level holds a directory descriptor.
constexpr size_t kMaxStorageDepth = 256;

struct StorageLevel {
    int directory;
    std::string path;  // shown in the report
    box::CfbEnumerator enumerator;
    std::set<std::string> names;  // taken in this directory so far
};

std::string distinctName(std::set<std::string>& taken, const std::string& name) {
    std::string candidate = name;
    for (int suffix = 2; candidate.empty() || taken.count(candidate) != 0; ++suffix) {
        candidate = name + "~" + std::to_string(suffix);
    }
    taken.insert(candidate);
    return candidate;
}

struct StorageCounts {
    size_t streams = 0;
    size_t storages = 0;
    size_t failed = 0;
};

class StorageExport {
public:
    StorageExport(Rescue& rescue, box::CompoundFile& file)
        : rescue_(rescue), file_(file), buffer_(kCopyChunk) {}

    void run(int rootDirectory, const std::string& rootPath) {
        levels_.push_back({rootDirectory, rootPath, {}, {}});
        if (!box::cfbEnumElements(file_, 0, levels_.back().enumerator)) {
            fail(rootPath, "its root storage cannot be read");
            levels_.clear();
            return;
        }
        while (!levels_.empty() && !rescue_.report.stopped) {
            StorageLevel& level = levels_.back();
            box::CfbElement element;
            if (!box::cfbNextElement(level.enumerator, element)) {
                if (level.enumerator.failed) fail(level.path, "some of its elements cannot be reached");
                if (levels_.size() > 1) ::close(level.directory);
                levels_.pop_back();
                continue;
            }
            if (element.type == box::kTypeStream) {
                copyStream(level, element);
            } else if (element.type == box::kTypeStorage) {
                enterStorage(level, element);
            }
        }
        for (size_t index = 1; index < levels_.size(); ++index) ::close(levels_[index].directory);
        levels_.clear();
    }

    const StorageCounts& counts() const { return counts_; }

private:
    void fail(const std::string& what, const std::string& reason) {
        rescue_.report.failed(what, reason);
        ++counts_.failed;
    }

    bool stopIfNeeded(const WriteFailure& failure) {
        if (!failure.stopsTheRun()) return false;
        rescue_.report.stopped = true;
        rescue_.report.stopMessage = failure.message();
        return true;
    }

    void enterStorage(StorageLevel& level, const box::CfbElement& element) {
        std::string name = distinctName(level.names, box::storageDirectoryName(element.name));
        std::string path = level.path + "/" + name;
        uint32_t storageId;
        if (!box::cfbOpenStorage(file_, element, storageId)) {
            fail(path, "the storage cannot be opened");
            return;
        }
        if (levels_.size() >= kMaxStorageDepth) {
            fail(path, "storages nested deeper than " + std::to_string(kMaxStorageDepth) + " levels");
            return;
        }
        WriteFailure failure;
        int directory = openSubdirectory(level.directory, name, failure);
        if (directory < 0) {
            fail(path, failure.message());
            stopIfNeeded(failure);
            return;
        }
        ++counts_.storages;
        StorageLevel child{directory, path, {}, {}};
        if (!box::cfbEnumElements(file_, storageId, child.enumerator)) {
            fail(path, "the storage's elements cannot be read");
            ::close(directory);
            return;
        }
        levels_.push_back(std::move(child));
    }

    void copyStream(StorageLevel& level, const box::CfbElement& element) {
        std::string name = distinctName(level.names, box::streamFileName(element.name, false));
        std::string path = level.path + "/" + name;
        box::CfbStream stream;
        if (!box::cfbOpenStream(file_, element, stream)) {
            fail(path, "its sector chain is damaged");
            return;
        }
        PendingFile output;
        WriteFailure failure;
        if (!output.create(level.directory, name, failure)) {
            fail(path, failure.message());
            stopIfNeeded(failure);
            return;
        }
        uint64_t bytes = 0;
        for (;;) {
            int64_t got = box::cfbReadStream(file_, stream, buffer_.data(), buffer_.size());
            if (got < 0) {
                fail(path, "it cannot be read");
                return;
            }
            if (got == 0) break;
            if (!output.writeAll(buffer_.data(), static_cast<size_t>(got), failure)) {
                fail(path, failure.message());
                stopIfNeeded(failure);
                return;
            }
            bytes += static_cast<uint64_t>(got);
        }
        if (!output.commit(failure)) {
            fail(path, failure.message());
            stopIfNeeded(failure);
            return;
        }
        rescue_.report.fileWritten(bytes);
        ++counts_.streams;
    }

    Rescue& rescue_;
    box::CompoundFile& file_;
    std::vector<uint8_t> buffer_;
    std::vector<StorageLevel> levels_;
    StorageCounts counts_;
};

}  // namespace

void exportCompoundFile(Rescue& rescue, const FoundArchive& archive) {
    std::string filePath = joinPath(archive.directory, archive.indexName);
    rescue.report.found.push_back("compound file " + filePath);
    // The reader opens by name: the file, found without following links,
    // is opened here and handed over as its /proc/self/fd name.
    int directory = openSourceDirectory(rescue.sourceRoot, archive.directory);
    int input = directory < 0 ? -1 : openSourceFile(directory, archive.indexName);
    if (directory >= 0) ::close(directory);
    box::CompoundFile file;
    bool opened = input >= 0 && box::cfbOpen(file, ("/proc/self/fd/" + std::to_string(input)).c_str());
    if (input >= 0) ::close(input);
    if (!opened) {
        rescue.report.failed(filePath, "not a readable compound file");
        return;
    }
    std::string outputPath = joinPath("storage", filePath);
    WriteFailure failure;
    directory = openSubdirectory(rescue.outputRoot, outputPath, failure);
    if (directory < 0) {
        rescue.report.failed(outputPath, failure.message());
        if (failure.stopsTheRun()) {
            rescue.report.stopped = true;
            rescue.report.stopMessage = failure.message();
        }
        return;
    }
    StorageExport work(rescue, file);
    work.run(directory, outputPath);
    ::close(directory);
    const StorageCounts& counts = work.counts();
    rescue.report.written.push_back("compound file " + filePath + ": " + std::to_string(counts.streams) +
                                    " streams in " + std::to_string(counts.storages + 1) +
                                    " directories into " + outputPath + "/; " +
                                    std::to_string(counts.failed) + " failed");
    rescue.storages.push_back({filePath, outputPath});
}

}  // namespace morn::all
