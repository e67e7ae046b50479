// Fuzz target: one compressed item decoded with the picture extractor's
// window settings and byte sink, trace and tree dumps included.
//
// Input: one byte that picks the trace (verbosity 0..2, dumps on short
// items), then the stored item as it lies in a picture data file.
//
// The item is decoded a second time on the other path (traced when the
// first was plain, plain when it was traced), and both must give the same
// bytes, the same result and the same final tree, marks aside: only the
// tree dump shows them, and the plain decode leaves them be. The traced
// decode is watched: after every symbol the reference model takes the same
// symbol and the two models must be the same tree, node for node.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "decode_loop.h"
#include "fuzz_support.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "pict_dictionary.h"
#include "reference_model.h"

namespace {

// Reused from run to run like the program reuses it from picture to picture.
struct Harness {
    morn::Decoder decoder;
    morn::PictArchive archive;  // its outputFile receives the picture
    morn::OutputBuffer trace;
    int pictureFile;           // in-memory, so that the bytes produced can be counted
    morn::HuffTree reference;  // the reference model, fed the watched decode's symbols
    morn::HuffTree view;       // the decoder's model as a node table
};

// The traced decode, watched: after every symbol (and the tree dump, when
// asked for) the reference model takes the same symbol, and the two must
// be the same tree.
struct ComparedDecode : morn::decode_loop::TracedDecode {
    Harness* run;
    void afterSymbol(const morn::OrderedTree& tree, uint8_t kind, uint8_t value) {
        TracedDecode::afterSymbol(tree, kind, value);
        int leaf = morn::reference::findLeaf(run->reference, kind, value);
        fuzz::require(leaf >= 0, "the reference model has no leaf for the decoded symbol");
        morn::reference::hufUpdate(run->reference, leaf, nullptr);
        morn::reference::nodeTableOf(run->view, tree);
        fuzz::require(run->view == run->reference,
                      "the decoder's model and the reference differ after a symbol");
    }
};

Harness& harness() {
    static Harness* instance = [] {
        auto* made = new Harness;
        made->pictureFile = fuzz::memoryFile(nullptr, 0);
        made->trace.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->decoder.settings = morn::DecoderSettings{
            morn::kPictureWindow,
            morn::pictureSink(made->archive),
            &made->trace,
        };
        return made;
    }();
    return *instance;
}

struct Outcome {
    int result;
    std::vector<uint8_t> picture;
    morn::OrderedTree tree;
};

std::vector<uint8_t> fileBytes(int descriptor) {
    std::vector<uint8_t> bytes(static_cast<size_t>(::lseek(descriptor, 0, SEEK_END)));
    fuzz::require(::pread(descriptor, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
                  "cannot read the picture back");
    return bytes;
}

// Decodes the started item into the in-memory picture file and checks how
// many bytes came out. A length of 2^31 or more reads as negative, and the
// decoder then produces nothing.
Outcome decodeItem(Harness& run, int32_t decodedLength, size_t itemSize, const morn::DecodeTrace& options) {
    bool traced = options.showsAnything();
    morn::hufInitTree(run.reference);
    fuzz::require(::ftruncate(run.pictureFile, 0) == 0 && ::lseek(run.pictureFile, 0, SEEK_SET) == 0,
                  "cannot reset the picture file");
    run.archive.outputFile.attach(::dup(run.pictureFile));
    morn::hufInitTree(run.decoder.tree);
    int result;
    if (traced) {
        ComparedDecode watch{morn::decode_loop::TracedDecode::of(run.decoder, options), &run};
        result = morn::decode_loop::decodeItemWith(run.decoder, decodedLength, watch);
    } else {
        result = morn::hufDecode(run.decoder, decodedLength);
    }
    fuzz::require(run.archive.outputFile.close(), "writing the picture failed");
    fuzz::require(run.trace.flush(), "writing the trace failed");
    fuzz::checkProduced(result, decodedLength, ::lseek(run.pictureFile, 0, SEEK_END), itemSize);
    return Outcome{result, fileBytes(run.pictureFile), run.decoder.tree};
}

// Starts the item from the start of its file.
int32_t startAgain(Harness& run, size_t itemSize) {
    return morn::startItem(run.decoder.reader, morn::ItemSource::inFile(morn::dataRegion(run.archive), 0),
                           static_cast<uint32_t>(itemSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Harness& run = harness();
    morn::DecodeTrace options = fuzz::traceOptions(data[0], size - 1);
    int itemFile = fuzz::memoryFile(data + 1, size - 1);
    run.archive.dataFile.reset(itemFile);
    run.archive.data = morn::fileToItsEnd(itemFile);

    size_t itemSize = size - 1;
    int32_t decodedLength = startAgain(run, itemSize);
    if (itemSize < morn::kItemHeaderSize) {
        fuzz::require(decodedLength == -1, "an item too short for its header was started");
    } else {
        fuzz::require(decodedLength == fuzz::headerLength(data + 1),
                      "the decoded length is not the header's");
        Outcome first = decodeItem(run, decodedLength, itemSize, options);
        morn::DecodeTrace other =
            options.showsAnything() ? morn::kNoTrace : morn::DecodeTrace{.verbosity = 1};
        Outcome second = decodeItem(run, startAgain(run, itemSize), itemSize, other);
        fuzz::require(first.result == second.result, "plain and traced decodes end differently");
        fuzz::require(first.picture == second.picture, "plain and traced decodes give different bytes");
        // Only the tree dump shows the marks, and the plain decode leaves them be.
        std::memcpy(first.tree.mark, second.tree.mark, sizeof first.tree.mark);
        fuzz::require(first.tree == second.tree, "plain and traced decodes leave different trees");
    }
    // An in-memory file of the stored size never comes back short, and the
    // reader closes nothing.
    fuzz::require(!run.decoder.reader.cutShort, "a whole item was read as cut short");
    fuzz::require(run.archive.dataFile.get() == itemFile, "the item's descriptor was closed");
    fuzz::closeOrFail(run.archive.dataFile.release());
    return 0;
}
