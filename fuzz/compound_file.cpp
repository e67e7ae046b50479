// Fuzz target: the compound-file reader and the export of its tree.
//
// Input: one byte whose lowest bit asks for skipFirstByte, then the
// compound file. The file is exported from an in-memory file into "out/"
// of a fresh directory; afterwards that directory may hold nothing but
// "out", "out" nothing but the root storage's directory, the tree nothing
// but directories and regular files no larger than the input, and no
// descriptor may be left open.
#include <ftw.h>
#include <sys/stat.h>
#include <string>

#include "export.h"
#include "fuzz_support.h"
#include "temp_dir.h"

namespace {

// nftw gives its callback no context of its own.
off_t largestAllowedFile = 0;

int checkExported(const char*, const struct stat* status, int kind, struct FTW*) {
    if (kind == FTW_F) {
        fuzz::require(S_ISREG(status->st_mode), "the export made something that is no file or directory");
        fuzz::require(status->st_size <= largestAllowedFile, "an exported stream is larger than the input");
    } else {
        fuzz::require(kind == FTW_D || kind == FTW_DP,
                      "the export made something that is no file or directory");
    }
    return 0;
}

size_t openDescriptors() { return fuzz::listDirectory("/proc/self/fd").size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool skipFirstByte = data[0] & 1;
    morn::test::TempDir dir;
    std::string outputDir = dir.path() + "/out/";
    fuzz::require(::mkdir(outputDir.c_str(), 0755) == 0, "cannot make the output directory");
    int input = fuzz::memoryFile(data + 1, size - 1);
    std::string inputPath = fuzz::descriptorPath(input);

    size_t descriptorsBefore = openDescriptors();
    morn::box::exportCompoundFile(inputPath, outputDir, skipFirstByte);
    fuzz::require(openDescriptors() == descriptorsBefore, "the export left a descriptor open");

    fuzz::require(fuzz::listDirectory(dir.path()) == std::vector<std::string>{"out"},
                  "the export wrote outside its output directory");
    for (const std::string& name : fuzz::listDirectory(outputDir)) {
        fuzz::require(name == std::to_string(input), "the export wrote beside the root storage's directory");
    }
    largestAllowedFile = static_cast<off_t>(size - 1);
    fuzz::require(::nftw(outputDir.c_str(), checkExported, 16, FTW_PHYS) == 0,
                  "cannot walk the exported tree");
    fuzz::closeOrFail(input);
    return 0;
}
