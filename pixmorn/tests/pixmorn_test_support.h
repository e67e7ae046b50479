// Fixtures for pixmorn's tests of the program: a picture archive of eight
// pictures made with the test encoder, damaged archives beside it, and
// runs of pixmorn in a directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_writer.h"
#include "run_program.h"
#include "temp_dir.h"

namespace morn::test {

// The stored item that decodes to `content`, in the picture window.
Bytes encode(const std::string& content);

// The first `length` bytes of `bytes`: an item cut short.
Bytes prefix(const Bytes& bytes, size_t length);

// The picture numbered `n` of the archive: a JPEG for 1, an EMF drawing
// for every other number.
std::string pictureContent(int n);

// The name pixmorn gives it: its identifier 0x100 + n in hex, and ".jpg" or
// ".emf".
std::string pictureName(int n);

// A scratch directory holding the archive "arc" of pictures 0 to 7, an
// empty archive "empty", and "dirarc" and "fifoarc", whose files are a
// directory and a FIFO; pixmorn runs in its directory "run".
class PixmornTest : public testing::Test {
protected:
    void SetUp() override;

    // Writes `archive` into the directory `name`, "pict.idx" followed by
    // `indexTail`.
    void writeArchive(const PictArchiveWriter& archive, const std::string& name, const Bytes& indexTail = {});
    ProgramRun pixmorn(const std::vector<std::string>& arguments);
    // A file pixmorn wrote in "run".
    std::string output(const std::string& name);

    TempDir scratch_;
    std::string root_ = scratch_.path();
    std::string run_;
};

}  // namespace morn::test
