// Which source a rescue in OUTDIR came from; see source_record.h.
#include "source_record.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "file_io.h"
#include "names.h"
#include "report.h"
#include "written_files.h"

namespace morn::all {

namespace {

constexpr size_t kKeyDigits = 16;  // of a 64-bit key

// FNV-1a: the same key from every build and on every machine.
void mix(uint64_t& hash, const std::string& bytes) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    hash ^= 0xFF;  // ends the field, so that "ab"+"c" differs from "a"+"bc"
    hash *= 0x100000001b3ULL;
}

std::string sizeOf(const SourceTree& source, const std::string& directory, const std::string& name) {
    if (name.empty()) return "";
    SourceFile file = source.open(directory, name);
    return file.isOpen() ? std::to_string(file.recordedSize) : "?";
}

// The report's source line of the report in `outputRoot`, read no further
// than its first lines.
std::string reportSource(int outputRoot) {
    FileDescriptor report(::openat(outputRoot, kReportName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!report.isOpen()) return "";
    std::string text(4096, '\0');
    const int64_t got = readFully(report.get(), reinterpret_cast<uint8_t*>(text.data()), text.size());
    if (got <= 0) return "";
    text.resize(static_cast<size_t>(got));
    if (!text.starts_with(kReportOpening)) return "";
    const size_t end = text.find('\n', kReportOpening.size());
    return end == std::string::npos ? "" : text.substr(kReportOpening.size(), end - kReportOpening.size());
}

}  // namespace

std::string sourceRecord(const SourceTree& source, const ScanResult& scan) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const FoundArchive& archive : scan.archives) {
        mix(hash, std::string(1, static_cast<char>(archive.kind)));
        mix(hash, nameKey(archive.directory));
        mix(hash, nameKey(archive.indexName));
        mix(hash, nameKey(archive.dataName));
        mix(hash, sizeOf(source, archive.directory, archive.indexName));
        mix(hash, sizeOf(source, archive.directory, archive.dataName));
    }
    char key[kKeyDigits + 1];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return key;
}

bool checkEarlierRescue(const std::string& outputDir, const std::string& record,
                        const std::string& shownSource, bool replace, std::string& replaced,
                        std::string& refusal) {
    replaced.clear();
    FileDescriptor output(
        ::open(outputDir.empty() ? "." : outputDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!output.isOpen()) return true;  // none yet, or one that the run's own open will report
    std::string earlier;
    const std::vector<std::string> files = readWrittenList(output.get(), &earlier);
    if (files.empty() && earlier.empty()) return true;  // no rescue there
    // An older allmorn's rescue has no record: its report names its source.
    const std::string earlierShown = reportSource(output.get());
    const bool same =
        earlier.empty() ? earlierShown.empty() || earlierShown == shownSource : earlier == record;
    if (same) return true;
    if (replace) {
        replaced = earlierShown.empty() ? "another source" : earlierShown;
        return true;
    }
    refusal = "OUTDIR " + outputDir + " holds the rescue of another source" +
              (earlierShown.empty() ? "" : " (" + earlierShown + ")") +
              "; give --replace to replace it, or another OUTDIR";
    return false;
}

}  // namespace morn::all
