// Fuzz target: the picture archive, as pixmorn walks it. Every picture of
// the index is selected in turn and decoded into its output file, until the
// first selection that fails; then picture 0 is selected once more, as the
// single-picture mode would. Or, in file mode, the data part is one
// separately stored picture.
//
// Input: one byte that picks the trace and the mode (0x80: file mode), a
// 16-bit little-endian length, that many bytes of "pict.idx", and the rest
// as "pict.dat". Both files go into a fresh directory, which is also the
// current directory, where the pictures are written; afterwards it may hold
// nothing but the inputs and files named as pictures are.
//
// In archive mode the whole-archive run is then made twice more, in two
// directories of their own, on one thread and on four: the files left,
// their contents, what was printed and how the run ended must agree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "fuzz_support.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "pict_dictionary.h"
#include "picture_run.h"
#include "temp_dir.h"

namespace {

struct Harness {
    morn::Decoder decoder;
    morn::OutputBuffer console;
    morn::OutputBuffer trace;
    std::string startDirectory;
};

Harness& harness() {
    static Harness* instance = [] {
        auto* made = new Harness;
        made->console.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->trace.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        char cwd[PATH_MAX];
        fuzz::require(::getcwd(cwd, sizeof cwd) != nullptr, "getcwd failed");
        made->startDirectory = cwd;
        return made;
    }();
    return *instance;
}

// The stored size in picture n's index record (little-endian, last field).
int64_t storedSize(const uint8_t* index, int n) {
    return morn::readLittleEndian32(index + 8 + static_cast<size_t>(n) * 12 + 8);
}

// Decodes the selected picture and closes its file; its size must match
// what the decoder says it produced.
void decodePicture(Harness& run, morn::PictArchive& archive, int decodedLength, int64_t itemSize,
                   const morn::DecodeTrace& options) {
    morn::hufInitTree(run.decoder.tree);
    int result = morn::hufDecode(run.decoder, decodedLength, options);
    fuzz::require(morn::dataCloseOutput(archive), "writing a picture failed");
    struct stat picture;
    fuzz::require(::stat(archive.outputName.c_str(), &picture) == 0, "the picture file is missing");
    fuzz::checkProduced(result, decodedLength, picture.st_size, itemSize);
}

bool isPictureName(const std::string& name) {
    if (name.size() != 12 || (name.compare(8, 4, ".jpg") != 0 && name.compare(8, 4, ".emf") != 0))
        return false;
    for (int i = 0; i < 8; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The decoder writes into `archive`'s pictures, through pixmorn's sink.
void decodeInto(Harness& run, morn::PictArchive& archive) {
    run.decoder.settings =
        morn::DecoderSettings{morn::kPictureWindow, morn::pictureSink(archive), &run.trace};
}

void runArchive(Harness& run, const std::string& dir, const uint8_t* index, size_t indexSize,
                const morn::DecodeTrace& options) {
    int indexFile = -1;
    int dataFile = -1;
    {
        morn::PictArchive archive;
        decodeInto(run, archive);
        fuzz::require(morn::dataSetPath(archive, dir.c_str()), "dataSetPath failed");
        fuzz::require(morn::dataOpenPict(archive), "dataOpenPict failed");
        indexFile = archive.indexFile.get();
        dataFile = archive.dataFile.get();
        int64_t records = indexSize < 8 ? 0 : static_cast<int64_t>(indexSize - 8) / 12;
        int selected = 0;
        for (;; ++selected) {
            int decodedLength = morn::dataSelectPict(archive, run.decoder.reader, selected, run.console);
            if (decodedLength < 0) break;
            fuzz::require(selected < records, "a picture was selected past the last whole record");
            decodePicture(run, archive, decodedLength, storedSize(index, selected), options);
        }
        int decodedLength = morn::dataSelectPict(archive, run.decoder.reader, 0, run.console);
        if (decodedLength >= 0) decodePicture(run, archive, decodedLength, storedSize(index, 0), options);
    }
    fuzz::require(!fuzz::isOpen(indexFile) && !fuzz::isOpen(dataFile), "an archive file was left open");

    for (const std::string& name : fuzz::listDirectory(dir)) {
        fuzz::require(name == "pict.idx" || name == "pict.dat" || isPictureName(name),
                      "a file that is no picture appeared");
    }
}

void runFile(Harness& run, const std::string& dir, size_t fileSize, const morn::DecodeTrace& options) {
    std::string path = dir + "/pic.dat";
    int pictureFile = -1;
    {
        morn::PictArchive archive;
        decodeInto(run, archive);
        int decodedLength = morn::dataOpenFile(archive, run.decoder.reader, path.c_str());
        pictureFile = archive.dataFile.get();
        if (decodedLength >= 0) decodePicture(run, archive, decodedLength, fileSize, options);
    }
    fuzz::require(!fuzz::isOpen(pictureFile), "the picture file was left open");
    for (const std::string& name : fuzz::listDirectory(dir)) {
        fuzz::require(name == "pict.idx" || name == "pic.dat" || name == "pic.jpg" || name == "pic.emf",
                      "a file that is no picture appeared");
    }
}

// Everything a whole-archive run leaves to be seen.
struct WholeRun {
    morn::PictureRunEnd end;
    int writeError;
    std::vector<uint8_t> printed;
    std::vector<std::pair<std::string, std::string>> files;
};

WholeRun runWhole(Harness& run, const std::string& dir, const uint8_t* index, size_t indexSize,
                  const uint8_t* data, size_t dataSize, int threads) {
    fuzz::require(::mkdir(dir.c_str(), 0755) == 0, "cannot make a directory");
    fuzz::writeFileOrFail(dir + "/pict.idx", index, indexSize);
    fuzz::writeFileOrFail(dir + "/pict.dat", data, dataSize);
    fuzz::require(::chdir(dir.c_str()) == 0, "cannot enter a directory");
    auto archive = std::make_unique<morn::PictArchive>();
    run.decoder.settings = morn::DecoderSettings{
        morn::kPictureWindow,
        morn::pictureSink(*archive),
        nullptr,
    };
    WholeRun result;
    morn::OutputBuffer console;
    console.attachMemory(&result.printed);
    morn::PictureRun picture{*archive, run.decoder, console};
    fuzz::require(morn::dataSetPath(*archive, dir.c_str()) && morn::dataOpenPict(*archive),
                  "dataOpenPict failed");
    result.end = morn::extractAllPictures(picture, threads);
    result.writeError = picture.writeError.errorNumber;
    archive.reset();
    console.close();
    for (const std::string& name : fuzz::listDirectory(dir)) {
        result.files.emplace_back(name, morn::test::readBytes(dir + "/" + name));
    }
    return result;
}

void compareThreads(Harness& run, const std::string& dir, const uint8_t* index, size_t indexSize,
                    const uint8_t* data, size_t dataSize) {
    WholeRun one = runWhole(run, dir + "/one", index, indexSize, data, dataSize, 1);
    WholeRun four = runWhole(run, dir + "/four", index, indexSize, data, dataSize, 4);
    fuzz::require(one.end == four.end && one.writeError == four.writeError,
                  "threads ended the run differently");
    fuzz::require(one.printed == four.printed, "threads printed differently");
    fuzz::require(one.files == four.files, "threads wrote different files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Harness& run = harness();
    uint8_t selector = *data++;
    --size;
    size_t indexSize = fuzz::takeLength(data, size);
    morn::DecodeTrace options = fuzz::traceOptions(selector, size - indexSize);

    morn::test::TempDir dir;
    fuzz::writeFileOrFail(dir.path() + "/pict.idx", data, indexSize);
    bool fileMode = selector & 0x80;
    fuzz::writeFileOrFail(dir.path() + (fileMode ? "/pic.dat" : "/pict.dat"), data + indexSize,
                          size - indexSize);
    fuzz::require(::chdir(dir.path().c_str()) == 0, "cannot enter the temporary directory");
    if (fileMode) {
        runFile(run, dir.path(), size - indexSize, options);
    } else {
        runArchive(run, dir.path(), data, indexSize, options);
    }
    if (!fileMode) compareThreads(run, dir.path(), data, indexSize, data + indexSize, size - indexSize);
    fuzz::require(run.console.flush() && run.trace.flush(), "writing the console or trace failed");
    fuzz::require(::chdir(run.startDirectory.c_str()) == 0, "cannot leave the temporary directory");
    return 0;
}
