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

#include "byte_order.h"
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

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

void putLittle32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    morn::writeLittleEndian32(out.data() + out.size() - 4, value);
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    morn::writeBigEndian32(out.data() + out.size() - 4, value);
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
    std::vector<uint8_t> index = {'P', 'I', 'C', 'T', 'I', 'D', 'X', 0};
    std::vector<uint8_t> data = {'P', 'I', 'C', 'T', 'D', 'A', 'T', 0};
    for (int picture = 0; picture < count; ++picture) {
        const char* equals = std::strchr(pictures[picture], '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "mornpack: expected ID=FILE, got %s\n", pictures[picture]);
            return 2;
        }
        uint32_t pictId = static_cast<uint32_t>(std::strtoul(
            std::string(pictures[picture], static_cast<size_t>(equals - pictures[picture])).c_str(), nullptr,
            16));
        EncodedItem item = encodeFile(equals + 1, kPictureWindow);
        putLittle32(index, pictId);
        putLittle32(index, static_cast<uint32_t>(data.size() - 8));
        putLittle32(index, static_cast<uint32_t>(item.bytes.size()));
        data.insert(data.end(), item.bytes.begin(), item.bytes.end());
    }
    return writeFile(dir + "/pict.idx", index) && writeFile(dir + "/pict.dat", data) ? 0 : 1;
}

int packItems(const std::string& dir, int count, char** files) {
    std::vector<uint8_t> locations;
    std::vector<uint8_t> data;
    for (int file = 0; file < count; ++file) {
        EncodedItem item = encodeFile(files[file], kTextWindow);
        putBig32(locations, static_cast<uint32_t>(data.size()));
        putBig32(locations, static_cast<uint32_t>(item.bytes.size()));
        putBig32(locations, static_cast<uint32_t>(file));  // not read by litmorn
        putBig32(locations, 0);
        data.insert(data.end(), item.bytes.begin(), item.bytes.end());
    }
    return writeFile(dir + "/itemloc.dat", locations) && writeFile(dir + "/item.dat", data) ? 0 : 1;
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
        return writeFile(argv[2], encodeFile(argv[3], kPictureWindow).bytes) ? 0 : 1;
    return usage();
}
