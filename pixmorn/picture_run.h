// A whole-archive run of pixmorn: every picture in index order, each into
// its file in the output directory, until the first selection that fails.
// With more than one thread the pictures are decoded side by side and
// written in order, with the files, output, messages and outcome of the
// one-thread run.
#pragma once

#include "io_error.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_archive.h"
#include "progress.h"

namespace morn {

struct PictureRun {
    PictArchive& archive;
    Decoder& decoder;  // writes into archive.outputFile
    OutputBuffer& console;
    DecodeTrace trace = kNoTrace;       // -v, -vv and -d
    IoError writeError{};               // after kWriteFailed: why archive.outputName could not be written
    ProgressMeter* progress = nullptr;  // told of every picture written whole
};

enum class PictureRunEnd {
    kDone,         // the index ended, or a selection failed
    kWriteFailed,  // the picture archive.outputName could not be written whole
};

// Decodes the selected picture into its file and closes it; false, with
// run.writeError set, when it could not be written whole.
bool decodeSelectedPicture(PictureRun& run, int decodedLength);
// The same for a picture whose bytes are all in archive.outputFile.
bool closeSelectedPicture(PictureRun& run);

// Every picture of the open archive, on `threads` threads (1: the
// one-thread loop).
PictureRunEnd extractAllPictures(PictureRun& run, int threads);

}  // namespace morn
