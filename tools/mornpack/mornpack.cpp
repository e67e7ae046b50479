// mornpack: writes picture archives, single compressed pictures and item
// archives with the test encoder, for the bundled samples, test fixtures
// and benchmarks. It is a development tool and is not installed.
//
//   mornpack pict OUTDIR ID=FILE...    pict.idx and pict.dat (ID in hex)
//   mornpack picture OUTFILE FILE      one compressed picture
//   mornpack items OUTDIR FILE...      itemloc.dat and item.dat
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "pict_dictionary.h"
#include "test_encoder.h"
#include "text_dictionary.h"

namespace {

using morn::EncodedItem;
using morn::WindowSettings;

using morn::kPictureWindow;
using morn::kTextWindow;

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

EncodedItem encodeFile(const std::string& path, const WindowSettings& window) {
    std::vector<uint8_t> data;
    if (!readFile(path, data)) {
        std::fprintf(stderr, "mornpack: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return morn::encodeData(data.data(), data.size(), window);
}

int packPictures(const std::string& dir, int count, char** pictures) {
    morn::PictArchiveWriter archive;
    for (int picture = 0; picture < count; ++picture) {
        const char* equals = std::strchr(pictures[picture], '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "mornpack: expected ID=FILE, got %s\n", pictures[picture]);
            return 2;
        }
        uint32_t pictId = static_cast<uint32_t>(std::strtoul(
            std::string(pictures[picture], static_cast<size_t>(equals - pictures[picture])).c_str(), nullptr,
            16));
        archive.add(pictId, encodeFile(equals + 1, kPictureWindow).bytes);
    }
    return archive.write(dir) ? 0 : 1;
}

int packItems(const std::string& dir, int count, char** files) {
    morn::ItemArchiveWriter archive;
    for (int file = 0; file < count; ++file) archive.add(encodeFile(files[file], kTextWindow).bytes);
    return archive.write(dir) ? 0 : 1;
}

int usage() {
    std::fputs(
        "usage: mornpack pict OUTDIR ID=FILE...\n"
        "       mornpack picture OUTFILE FILE\n"
        "       mornpack items OUTDIR FILE...\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    std::string command = argv[1];
    if (command == "pict") return packPictures(argv[2], argc - 3, argv + 3);
    if (command == "items") return packItems(argv[2], argc - 3, argv + 3);
    if (command == "picture" && argc == 4)
        return morn::writeFileBytes(argv[2], encodeFile(argv[3], kPictureWindow).bytes) ? 0 : 1;
    return usage();
}
