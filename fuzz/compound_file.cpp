// Fuzz target: the compound-file reader and the export of its tree.
//
// Input: one byte whose lowest bit asks for skipFirstByte and whose next bit
// chooses where links are planted, then the compound file. The file is
// exported from an in-memory file into "out/" of a fresh directory that
// also holds a file "victim" and an empty directory "victim-dir". Before
// the export, symbolic links to them are planted where the export will
// write: either the root storage's directory is a link to "victim-dir", or
// it is a directory in which each child of the root storage finds a link
// under its name (a stream's to "victim", a storage's to "victim-dir").
// Afterwards the victims must be as they were, the scratch directory may
// hold nothing else but "out", "out" nothing but the root storage's
// directory, the tree nothing but directories, regular files no larger
// than the input and links left where nothing was written, and no
// descriptor may be left open.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "compound_file.h"
#include "export.h"
#include "fuzz_support.h"
#include "names.h"
#include "temp_dir.h"

namespace {

constexpr char kVictimBytes[] = "victim";

// nftw gives its callback no context of its own.
off_t largestAllowedFile = 0;

int checkExported(const char*, const struct stat* status, int kind, struct FTW*) {
    if (kind == FTW_F) {
        fuzz::require(S_ISREG(status->st_mode), "the export made something that is no file or directory");
        fuzz::require(status->st_size <= largestAllowedFile, "an exported stream is larger than the input");
    } else {
        fuzz::require(kind == FTW_D || kind == FTW_DP || kind == FTW_SL || kind == FTW_SLN,
                      "the export made something that is no file or directory");
    }
    return 0;
}

size_t openDescriptors() { return fuzz::listDirectory("/proc/self/fd").size(); }

void plantLink(const std::string& target, const std::string& link) {
    fuzz::require(::symlink(target.c_str(), link.c_str()) == 0 || errno == EEXIST, "cannot plant a link");
}

// Links under the names the export will give the root storage's children.
void plantLinks(int input, const std::string& rootDirectory, const std::string& scratch, bool skipFirstByte) {
    fuzz::require(::mkdir(rootDirectory.c_str(), 0755) == 0, "cannot make the root directory");
    morn::CompoundFile file;
    morn::CfbEnumerator enumerator;
    if (!morn::cfbOpen(file, input) || !morn::cfbEnumElements(file, 0, enumerator)) return;
    morn::CfbElement element;
    while (morn::cfbNextElement(enumerator, element)) {
        bool stream = element.type == morn::kTypeStream;
        std::string name = stream ? morn::streamFileName(element.name, skipFirstByte)
                                  : morn::storageDirectoryName(element.name);
        if (!name.empty())
            plantLink(scratch + (stream ? "/victim" : "/victim-dir"), rootDirectory + "/" + name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool skipFirstByte = data[0] & 1;
    bool linkRoot = data[0] & 2;
    morn::test::TempDir dir;
    std::string outputDir = dir.path() + "/out/";
    fuzz::require(::mkdir(outputDir.c_str(), 0755) == 0, "cannot make the output directory");
    fuzz::require(::mkdir(dir.file("victim-dir").c_str(), 0755) == 0, "cannot make the victim directory");
    morn::test::writeBytes(dir.file("victim"), std::string(kVictimBytes));
    int input = fuzz::memoryFile(data + 1, size - 1);
    std::string inputPath = fuzz::descriptorPath(input);
    std::string rootDirectory = outputDir + std::to_string(input);
    if (linkRoot) {
        plantLink(dir.file("victim-dir"), rootDirectory);
    } else {
        plantLinks(input, rootDirectory, dir.path(), skipFirstByte);
    }

    std::FILE* messages = std::fopen("/dev/null", "w");
    fuzz::require(messages != nullptr, "cannot open /dev/null");
    size_t descriptorsBefore = openDescriptors();
    morn::box::exportCompoundFile({.inputPath = inputPath,
                                   .outputDir = outputDir,
                                   .skipFirstByte = skipFirstByte,
                                   .messages = messages});
    fuzz::require(openDescriptors() == descriptorsBefore, "the export left a descriptor open");
    std::fclose(messages);

    fuzz::require(fuzz::listDirectory(dir.path()) == std::vector<std::string>{"out", "victim", "victim-dir"},
                  "the export wrote outside its output directory");
    fuzz::require(morn::test::readBytes(dir.file("victim")) == kVictimBytes,
                  "the export wrote through a link");
    fuzz::require(fuzz::listDirectory(dir.file("victim-dir")).empty(), "the export wrote through a link");
    for (const std::string& name : fuzz::listDirectory(outputDir)) {
        fuzz::require(name == std::to_string(input), "the export wrote beside the root storage's directory");
    }
    largestAllowedFile = static_cast<off_t>(size - 1);
    fuzz::require(::nftw(outputDir.c_str(), checkExported, 16, FTW_PHYS) == 0,
                  "cannot walk the exported tree");
    fuzz::closeOrFail(input);
    return 0;
}
