// The disc's other files; see other_files.h.
#include "other_files.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <utility>

#include "article_text.h"
#include "output_paths.h"
#include "relative_path.h"
#include "utf8.h"

namespace morn::all {

namespace {

enum class OtherKind { kText, kPicture, kNotCopied };

OtherKind kindOf(const std::string& name) {
    static const char* const kPictures[] = {".jpg", ".jpeg", ".png", ".gif", ".bmp"};
    auto endsWith = [&](const char* extension) {
        const size_t length = std::strlen(extension);
        return name.size() > length && ::strcasecmp(name.c_str() + name.size() - length, extension) == 0;
    };
    if (endsWith(".txt")) return OtherKind::kText;
    for (const char* extension : kPictures) {
        if (endsWith(extension)) return OtherKind::kPicture;
    }
    return OtherKind::kNotCopied;
}

// Whether `text` is UTF-8 throughout: no stray continuation byte, no
// overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const Utf8Character character = utf8CharacterAt(text, at);
        if (!character.whole) return false;
        at += character.length;
    }
    return true;
}

// The bytes of `file` that the source holds, up to `size`; false when they
// cannot all be read.
bool readWhole(const SourceFile& file, uint64_t size, std::string& bytes) {
    bytes.assign(static_cast<size_t>(size), '\0');
    const int64_t got =
        file.region.readAt(0, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int64_t>(size));
    return got == static_cast<int64_t>(size);
}

class OtherFileCopy {
public:
    explicit OtherFileCopy(Rescue& rescue) : rescue_(rescue) {}

    void copy(const OtherFile& file, const std::string& outputPath) {
        const std::string path = joinPath(file.directory, file.name);
        const OtherKind kind = kindOf(file.name);
        if (kind == OtherKind::kNotCopied) {
            rescue_.report.otherFiles.add(path + ": not copied (only texts and pictures are)");
            return;
        }
        // A damaged or hostile disc may give one file's extent thousands of
        // names: it is copied once, and each other name says where.
        FileIdentity identity;
        if (rescue_.source->identify(file.directory, file.name, identity)) {
            const auto [first, isNew] = copied_.emplace(std::make_pair(identity.where, identity.which), path);
            if (!isNew) {
                rescue_.report.otherFiles.add(path + ": not copied, the same file as " + first->second);
                return;
            }
        }
        SourceFile source = rescue_.source->open(file.directory, file.name);
        if (!source.isOpen()) {
            rescue_.report.failed(path, "cannot be opened");
            return;
        }
        // On a disc, the region is what the disc holds, whatever the file's
        // record claims.
        const uint64_t size = source.region.currentLength();
        if (size > kMaxOtherFileBytes) {
            rescue_.report.otherFiles.add(
                path + ": not copied, " + groupedNumber(size) + " bytes, more than the " +
                std::to_string(kMaxOtherFileBytes >> 20) + " MiB a copied file may have");
            return;
        }
        if (size > kMaxOtherFilesBytes - copiedBytes_) {
            rescue_.report.otherFiles.add(path + ": not copied, the other files copied hold " +
                                          std::to_string(kMaxOtherFilesBytes >> 20) + " MiB already");
            return;
        }
        std::string bytes;
        if (!readWhole(source, size, bytes)) {
            rescue_.report.failed(path, "cannot be read");
            return;
        }
        const bool converted = kind == OtherKind::kText && !isUtf8(bytes);
        if (converted) {
            std::string text;
            text.reserve(bytes.size() * 3 / 2 + 16);
            converter_.convert(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text);
            bytes = std::move(text);
        }
        copiedBytes_ += size;
        if (!deliver(outputPath, std::move(bytes))) return;
        rescue_.contents.otherFiles.push_back({path, outputPath});
        rescue_.report.otherFiles.add(path + ": copied as " + outputPath +
                                      (converted ? ", from Shift-JIS into UTF-8" : ""));
        reportCutShort(rescue_, path, source, ", so its copy holds only that much");
    }

private:
    bool deliver(const std::string& outputPath, std::string bytes) {
        IoError failure;
        const std::string directory = directoryOf(outputPath);
        if (!directory_.isOpen() || directory_.path != directory) {
            if (!rescue_.sink->openDirectory(directory, OutputRole::kOtherFile, directory_, failure)) {
                rescue_.report.failedToWrite(outputPath, failure);
                return false;
            }
        }
        if (!rescue_.sink->deliver(directory_, nameOf(outputPath), OutputRole::kOtherFile, std::move(bytes),
                                   failure)) {
            rescue_.report.failedToWrite(outputPath, failure);
            return false;
        }
        return true;
    }

    Rescue& rescue_;
    ArticleConverter converter_;
    OutputDirectory directory_;  // the last one a copy went into
    uint64_t copiedBytes_ = 0;   // read from the disc for the copies so far
    // The file each identity was first met as, on the disc.
    std::map<std::pair<uint64_t, uint64_t>, std::string> copied_;
};

}  // namespace

void exportOtherFiles(Rescue& rescue, const std::vector<OtherFile>& files) {
    const std::vector<std::string> outputPaths = settleOtherFilePaths(files);
    OtherFileCopy copy(rescue);
    for (size_t at = 0; at < files.size(); ++at) {
        if (!goesOn(rescue)) break;
        copy.copy(files[at], outputPaths[at]);
    }
    rescue.report.otherFiles.endArchive("the other files");
    rescue.report.endArchive("the other files");
}

}  // namespace morn::all
