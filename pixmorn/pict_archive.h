// pixmorn's picture archive: the two files of one directory as the picture
// index reads them (picture_index.h), or one separately stored compressed
// picture, with the picture file being written.
//
// In archive mode each picture is written to the output directory (the
// current one unless -o names another) under the name the index gives it;
// in file mode beside its input, with the input's extension replaced. The
// archive's directory or the picture may lie inside a disc image, named
// "IMAGE:PATH" (disc_path.h); a picture there has no "beside", so its file
// goes into the current directory, named after it as the disc spells it. The
// operations are named as the messages of a failed run print them
// ("pixmorn: dataSelectPict() failed"): those messages are what users and
// their scripts know of the program, so the functions keep the names,
// unlike as they read beside the rest of the code. The files close when
// the archive goes; no close call is needed on any way out.
//
// A short read inside a picture's item means the data file is damaged:
// the archive then counts as closed (dataCutShort), so that the next
// selection fails and a whole-archive run ends after that picture.
#pragma once

#include <cstdint>
#include <string>

#include "bit_reader.h"
#include "disc_path.h"
#include "file_io.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "picture_index.h"

namespace morn {

struct PictArchive {
    std::string dirText;
    std::string indexPath;
    std::string dataPath;
    std::string outputDir;  // empty, or ending in a separator: prefix of the archive's output names
    // The files as they are read: the whole of the files open below, or
    // files of a disc image read in place.
    FileRegion index;
    FileRegion data;  // in file mode the picture
    FileDescriptor indexFile;
    FileDescriptor dataFile;  // in file mode the picture file
    bool onDisc = false;      // the directory is "IMAGE:PATH"
    DiscPath disc;            // and these are its halves
    DiscInputs discs;         // the disc open, when the files lie on one
    // Why a disc or a file on it could not be opened; when empty, the
    // failure is told by the name of the step that failed.
    std::string problem;
    std::string outputName;
    OutputBuffer outputFile;
};

std::string fileOutputName(const std::string& path, const char* extension);

// The paths of the archive in directory `dir`; false for none.
bool dataSetPath(PictArchive& archive, const char* dir);
// Where archive mode writes its pictures; the current directory by default.
void dataSetOutputDir(PictArchive& archive, const std::string& dir);
// Opens both files; false with neither open.
bool dataOpenPict(PictArchive& archive);
// How many records the open index holds (the whole-archive run may stop
// before the last of them).
uint64_t dataPictureCount(const PictArchive& archive);
// Starts the reader on picture n, creates its output file and prints its
// name on `console`; the picture's decoded length, or -1.
int dataSelectPict(PictArchive& archive, BitReader& reader, int n, OutputBuffer& console);
int dataOpenFile(PictArchive& archive, BitReader& reader, const char* path);
// The two halves of a selection, for pictures read ahead: the record of
// picture n; then the picture's output file, created and named on
// `console`. False when they fail.
bool dataSeekPict(PictArchive& archive, int n, PictureRecord& record);
bool dataCreateOutput(PictArchive& archive, const std::string& name, OutputBuffer& console);
// The data file as the items are read from it.
inline FileRegion dataRegion(const PictArchive& archive) { return archive.data; }
// A picture's item was cut short: the archive's data file counts as closed.
inline void dataCutShort(PictArchive& archive) {
    archive.data = FileRegion{};
    archive.dataFile.reset();
}
// Closes the current picture; false when any of its bytes could not be
// written.
bool dataCloseOutput(PictArchive& archive);

// The decoder's byte sink for pictures, as pixmorn, its tests and the fuzz
// targets use it: bytes go straight into the archive's current picture.
ByteSink pictureSink(PictArchive& archive);

}  // namespace morn
