// Fuzz target: one compressed item decoded with the picture extractor's
// window settings and byte sink, trace and tree dumps included.
//
// Input: one byte that picks the trace (verbosity 0..2, dumps on short
// items), then the stored item as it lies in a picture data file.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "pict_dictionary.h"

namespace {

// Reused from run to run like the program reuses it from picture to picture.
struct Harness {
    morn::Decoder decoder;
    morn::PictArchive archive; // its outputFile receives the picture
    morn::OutputBuffer trace;
    int pictureFile; // in-memory, so that the bytes produced can be counted
};

Harness& harness() {
    static Harness* instance = [] {
        auto* made = new Harness;
        made->pictureFile = fuzz::memoryFile(nullptr, 0);
        made->trace.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->decoder.settings = morn::DecoderSettings{
            morn::kPictureWindow,
            morn::ByteSink{morn::pictPutByte, &made->archive, &made->archive.outputFile},
            &made->trace,
        };
        return made;
    }();
    return *instance;
}

// Decodes the started item into the in-memory picture file and checks how
// many bytes came out. A length of 2^31 or more reads as negative, and the
// decoder then produces nothing.
void decodeItem(Harness& run, int32_t decodedLength, size_t itemSize, fuzz::TraceOptions options) {
    fuzz::require(::ftruncate(run.pictureFile, 0) == 0 && ::lseek(run.pictureFile, 0, SEEK_SET) == 0,
                  "cannot reset the picture file");
    run.archive.outputFile.attach(::dup(run.pictureFile));
    fuzz::require(morn::hufInitTree(run.decoder.tree) == morn::kTreeNodes, "hufInitTree failed");
    int result = morn::hufDecode(run.decoder, decodedLength, options.verbosity, options.dumpEachSymbol);
    fuzz::require(run.archive.outputFile.close(), "writing the picture failed");
    fuzz::require(run.trace.flush(), "writing the trace failed");
    fuzz::checkProduced(result, decodedLength, ::lseek(run.pictureFile, 0, SEEK_END), itemSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Harness& run = harness();
    fuzz::TraceOptions options = fuzz::traceOptions(data[0], size - 1);
    int itemFile = fuzz::memoryFile(data + 1, size - 1);
    run.archive.dataFile = itemFile;

    size_t itemSize = size - 1;
    int32_t decodedLength = morn::startItem(run.decoder.reader, &run.archive.dataFile,
                                            static_cast<uint32_t>(itemSize));
    if (itemSize < morn::kItemHeaderSize) {
        fuzz::require(decodedLength == -1, "an item too short for its header was started");
    } else {
        fuzz::require(decodedLength == fuzz::headerLength(data + 1), "the decoded length is not the header's");
        decodeItem(run, decodedLength, itemSize, options);
    }
    // The reader closes the item's file only after a short read, which an
    // in-memory file of the stored size never gives.
    fuzz::require(run.archive.dataFile == itemFile, "the item's descriptor was closed");
    fuzz::closeOrFail(itemFile);
    run.archive.dataFile = -1;
    return 0;
}
