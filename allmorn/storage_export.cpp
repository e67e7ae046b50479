// A compound file into storage/<its path on the disc>/: one directory per
// storage and one file per stream, under the names boxmorn gives them
// (export_plan.h: where elements clash, the one that would be lost gets
// "~2", "~3" and so on appended).
//
// Every directory and file is made relative to its parent's descriptor
// (output_tree.h). Every element boxmorn would skip, every stream that
// cannot be read or written, and storages nested deeper than
// kMaxStorageDepth are reported.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "cfb.h"
#include "export_plan.h"
#include "file_io.h"
#include "output_tree.h"
#include "rescue.h"

namespace morn::all {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
// Each open level holds a directory descriptor.
constexpr size_t kMaxStorageDepth = 256;

// `storages` leaves out the root directory. `failed` takes in skipped elements, streams and
// storages alike.
struct StorageCounts {
    size_t streams = 0;
    size_t storages = 0;
    size_t failed = 0;
};

// Writes a planned tree by recursion from the root. It keeps references only, so the rescue, the
// open file and the plan must outlive it. One buffer serves every stream, which works because a
// stream is copied to its end before the next begins.
class StorageExport {
public:
    StorageExport(Rescue& rescue, box::CompoundFile& file, const box::ExportPlan& plan)
        : rescue_(rescue), file_(file), plan_(plan), buffer_(kCopyChunk) {}

    // Reports the skips of one planned directory, then copies its streams, then descends into its
    // storages. `directory` is the open descriptor of the place written to, while `path` serves
    // the report only. `report.stopped` is looked at before each stream and storage, so a stop
    // deep in the tree ends the loops of every level above it.
    void exportDirectory(uint32_t index, int directory, const std::string& path, size_t depth) {
        const box::PlannedDirectory& planned = plan_.directories[index];
        for (const box::PlannedSkip& skip : planned.skips) fail(path + "/" + skip.name, skip.reason);
        for (const box::PlannedStream& stream : planned.streams) {
            if (rescue_.report.stopped) return;
            // itemDone gets the total from before the copy, and is called whether the copy
            // succeeded or failed.
            uint64_t bytesBefore = rescue_.report.bytesWritten;
            copyStream(directory, path + "/" + stream.name, stream);
            itemDone(rescue_, bytesBefore);
        }
        for (uint32_t child : planned.subdirectories) {
            if (rescue_.report.stopped) return;
            const std::string& name = plan_.directories[child].name;
            std::string childPath = path + "/" + name;
            // The root has depth 0, so the deepest directory made has depth 255, which makes 256
            // levels with the root. A storage beyond that counts as one failure, and nothing below
            // it is visited.
            if (depth + 1 >= kMaxStorageDepth) {
                fail(childPath,
                     "storages nested deeper than " + std::to_string(kMaxStorageDepth) + " levels");
                continue;
            }
            WriteFailure failure;
            // Stays open while the recursion works below it and is closed at the end of this turn,
            // so only the directories on the current path are held open.
            FileDescriptor childDirectory(openSubdirectory(directory, name, failure));
            if (!childDirectory.isOpen()) {
                fail(childPath, failure.message());
                rescue_.report.stopOn(failure);
                continue;
            }
            ++counts_.storages;
            exportDirectory(child, childDirectory.get(), childPath, depth + 1);
        }
    }

    const StorageCounts& counts() const { return counts_; }

private:
    void fail(const std::string& what, const std::string& reason) {
        rescue_.report.failed(what, reason);
        ++counts_.failed;
    }

    // The source stream is opened before the output is created, so a damaged chain leaves no
    // output behind. Every failure returns before commit(), and each is counted once, by fail().
    void copyStream(int directory, const std::string& path, const box::PlannedStream& planned) {
        // Only the type and the entry number are filled in; the other fields are zero.
        box::CfbElement element{};
        element.type = box::kTypeStream;
        element.entryId = planned.entryId;
        box::CfbStream stream;
        if (!box::cfbOpenStream(file_, element, stream)) {
            fail(path, "its sector chain is damaged");
            return;
        }
        PendingFile output;
        WriteFailure failure;
        if (!output.create(directory, planned.name, failure)) {
            fail(path, failure.message());
            rescue_.report.stopOn(failure);
            return;
        }
        uint64_t bytes = 0;
        for (;;) {
            // A negative result is a read error and zero the end of the stream; anything else is
            // the number of bytes now in the buffer, which may be fewer than it holds.
            int64_t got = box::cfbReadStream(file_, stream, buffer_.data(), buffer_.size());
            if (got < 0) {
                fail(path, "the compound file cannot be read");
                return;
            }
            if (got == 0) break;
            if (!output.writeAll(buffer_.data(), static_cast<size_t>(got), failure)) {
                fail(path, failure.message());
                rescue_.report.stopOn(failure);
                return;
            }
            bytes += static_cast<uint64_t>(got);
        }
        // The stream counts as written only once the commit has succeeded, so neither the byte
        // total nor the count includes a file given up halfway.
        if (!output.commit(failure)) {
            fail(path, failure.message());
            rescue_.report.stopOn(failure);
            return;
        }
        rescue_.report.fileWritten(bytes);
        ++counts_.streams;
    }

    Rescue& rescue_;
    box::CompoundFile& file_;
    const box::ExportPlan& plan_;
    std::vector<uint8_t> buffer_;
    StorageCounts counts_;
};

}  // namespace

// Opens the file, plans its export and carries the plan out. A file that cannot be read, or an
// output directory that cannot be made, is reported and ends the work on this archive alone, with
// no summary line and no entry in `storages`.
void exportCompoundFile(Rescue& rescue, const FoundArchive& archive) {
    std::string filePath = joinPath(archive.directory, archive.indexName);
    rescue.report.found.push_back("compound file " + filePath);
    // The reader opens by name: the file, found without following links,
    // is opened here and handed over as its /proc/self/fd name.
    FileDescriptor sourceDirectory = openSourceDirectory(rescue.sourceRoot, archive.directory);
    FileDescriptor input = openSourceFile(sourceDirectory.get(), archive.indexName);
    box::CompoundFile file;
    // `input` must still be open during cfbOpen, since the /proc name exists only as long as the
    // descriptor does. Afterwards the reader no longer needs it.
    if (!input.isOpen() || !box::cfbOpen(file, ("/proc/self/fd/" + std::to_string(input.get())).c_str())) {
        rescue.report.failed(filePath, "not a readable compound file");
        return;
    }
    input.reset();
    // The file's own name becomes a directory: "docs/a.cfb" goes into "storage/docs/a.cfb".
    std::string outputPath = joinPath("storage", filePath);
    WriteFailure failure;
    FileDescriptor directory(openSubdirectory(rescue.outputRoot, outputPath, failure));
    if (!directory.isOpen()) {
        rescue.report.failedToWrite(outputPath, failure);
        return;
    }
    box::ExportPlan plan = box::planExport(file, "", false);
    StorageExport work(rescue, file, plan);
    // Entry 0 of the plan is the root, written straight into the output directory, which is
    // already open.
    work.exportDirectory(0, directory.get(), outputPath, 0);
    const StorageCounts& counts = work.counts();
    // The one added is the root's directory, which exportDirectory does not count: two storages
    // make "3 directories". The line is written even when the export stopped early, with the
    // counts reached by then.
    rescue.report.written.push_back("compound file " + filePath + ": " + std::to_string(counts.streams) +
                                    " streams in " + std::to_string(counts.storages + 1) +
                                    " directories into " + outputPath + "/; " +
                                    std::to_string(counts.failed) + " failed");
    rescue.storages.push_back({filePath, outputPath});
}

}  // namespace morn::all
