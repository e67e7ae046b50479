/*
 * Builds the test archives and starts the program on them. SetUp runs before each test: it makes
 * the run directory, encodes eight generated pictures into one writer, and writes that writer out
 * under three names, two of which then have a file swapped for something that is not a regular
 * file. Contents and names depend on the picture number alone, so a test recomputes what it
 * expects.
 */
#include "pixmorn_test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "pict_dictionary.h"
#include "test_encoder.h"

namespace morn::test {

namespace {

// The length is given because the literal holds zero bytes: without it the string would stop after
// the first four.
const std::string kJfif = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14);

}  // namespace

Bytes encode(const std::string& content) {
    return encodeData(reinterpret_cast<const uint8_t*>(content.data()), content.size(), kPictureWindow).bytes;
}

// The length must not exceed the size of the item; nothing checks it.
Bytes prefix(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

std::string pictureContent(int n) {
    if (n == 1) return kJfif + "a small photo, or what stands in for one";
    // Number 2 ends in 42 times the letter 'c'.
    return "EMF drawing number " + std::to_string(n) + std::string(40 + n, static_cast<char>('a' + n));
}

std::string pictureName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", 0x100 + n);
    return name + std::string(n == 1 ? ".jpg" : ".emf");
}

void PixmornTest::SetUp() {
    run_ = root_ + "/run";
    ::mkdir(run_.c_str(), 0755);
    PictArchiveWriter archive;
    for (int n = 0; n < 8; ++n) archive.add(0x100 + n, encode(pictureContent(n)));
    writeArchive(archive, "arc");
    writeArchive(PictArchiveWriter(), "empty");
    // Inputs that are no regular files: a directory yields no bytes and
    // a FIFO without a writer would stall the open.
    writeArchive(archive, "dirarc");
    // The file has to go first, because a directory cannot be created under a name in use.
    std::filesystem::remove(root_ + "/dirarc/pict.idx");
    std::filesystem::create_directory(root_ + "/dirarc/pict.idx");
    writeArchive(archive, "fifoarc");
    std::filesystem::remove(root_ + "/fifoarc/pict.dat");
    ::mkfifo((root_ + "/fifoarc/pict.dat").c_str(), 0644);
}

void PixmornTest::writeArchive(const PictArchiveWriter& archive, const std::string& name,
                               const Bytes& indexTail) {
    std::filesystem::create_directory(root_ + "/" + name);
    // A failed assertion leaves only this function; the caller carries on.
    ASSERT_TRUE(archive.write(root_ + "/" + name, indexTail));
}

ProgramRun PixmornTest::pixmorn(const std::vector<std::string>& arguments) {
    return runProgram(PIXMORN_PATH, arguments, run_);
}

std::string PixmornTest::output(const std::string& name) { return readBytes(run_ + "/" + name); }

}  // namespace morn::test
