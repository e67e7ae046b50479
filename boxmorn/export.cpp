// Export of a compound file's tree; see export.h.
//
// Storages are walked depth first in enumeration order with an explicit stack,
// so that however deep the file nests its storages the walk needs no more
// than one small frame per open level. A stream's whole sector chain is
// checked before its output file is created, and it is then copied through
// one fixed buffer, so that memory never grows with a stream's size.
#include "export.h"

#include <sys/stat.h>
#include <cstdio>
#include <vector>

#include "cfb.h"
#include "names.h"

namespace morn::box {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

struct ExportJob {
    CompoundFile& file;
    bool skipFirstByte;
    std::vector<uint8_t> buffer;
};

struct StorageFrame {
    size_t directoryLength;
    CfbEnumerator enumerator;
};

bool pathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.empty() ? "." : path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An empty directory path stands for the current directory.
void appendComponent(std::string& directory, std::string_view name) {
    if (!directory.empty() && directory.back() != '/') directory.push_back('/');
    directory += name;
}

void copyStream(ExportJob& job, const std::string& directory, const CfbElement& element) {
    std::string fileName = streamFileName(element.name, job.skipFirstByte);
    if (fileName.empty()) return;  // the path would name the directory itself
    CfbStream stream;
    if (!cfbOpenStream(job.file, element, stream)) return;

    std::string path = directory;
    appendComponent(path, fileName);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    for (;;) {
        int64_t got = cfbReadStream(job.file, stream, job.buffer.data(), job.buffer.size());
        if (got < 0) {  // the input changed or failed under us: leave no partial copy
            std::fclose(out);
            std::remove(path.c_str());
            return;
        }
        if (got == 0 ||
            std::fwrite(job.buffer.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got))
            break;
    }
    std::fclose(out);
}

// Exports the storage `storageId`, whose directory `directory` exists.
void exportStorage(ExportJob& job, uint32_t storageId, std::string directory) {
    std::vector<StorageFrame> open(1);
    open[0].directoryLength = directory.size();
    if (!cfbEnumElements(job.file, storageId, open[0].enumerator)) return;
    while (!open.empty()) {
        directory.resize(open.back().directoryLength);
        CfbElement element;
        if (!cfbNextElement(open.back().enumerator, element)) {
            open.pop_back();
            continue;
        }
        if (element.type == kTypeStream) {
            copyStream(job, directory, element);
            continue;
        }
        uint32_t childId;
        if (element.type != kTypeStorage || !cfbOpenStorage(job.file, element, childId)) continue;
        appendComponent(directory, storageDirectoryName(element.name));
        mkdir(directory.c_str(), 0777);         // the parent exists, so one level is all that can be missing
        if (!isDirectory(directory)) continue;  // nothing inside it could be written
        StorageFrame child{directory.size(), {}};
        if (cfbEnumElements(job.file, childId, child.enumerator)) open.push_back(std::move(child));
    }
}

}  // namespace

void makeDirectories(std::string_view path) {
    for (size_t end = 1; end <= path.size(); end++) {
        if (end < path.size() && path[end] != '/') continue;
        std::string prefix(path.substr(0, end));
        if (!pathExists(prefix)) mkdir(prefix.c_str(), 0777);
    }
}

void exportCompoundFile(const std::string& inputPath, const std::string& outputDir, bool skipFirstByte) {
    CompoundFile file;
    if (!cfbOpen(file, inputPath.c_str())) return;
    std::string rootDirectory = outputDir + rootDirectoryName(inputPath);
    makeDirectories(rootDirectory);
    if (!isDirectory(rootDirectory)) return;
    ExportJob job{file, skipFirstByte, std::vector<uint8_t>(kCopyChunk)};
    exportStorage(job, 0, rootDirectory);
}

}  // namespace morn::box
