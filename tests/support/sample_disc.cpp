/*
 * Prepares sample discs for tests and helps compare what programs make of them. makeSampleDisc
 * leaves the work to a script, while makeSampleDiscImages copies the samples into a tree and then
 * has makeIsoImage turn that finished tree into each image. onImage redirects a run's arguments to
 * an image, and filesBelow collects the files a run wrote in a map that == can compare.
 */
#include "sample_disc.h"

#include <filesystem>
#include <stdexcept>

#include "raw_sectors.h"
#include "run_program.h"
#include "temp_dir.h"

namespace morn::test {

void makeSampleDisc(const std::string& directory) {
    ProgramRun run = runProgram("/bin/bash", {MORN_SOURCE_DIR "/tools/make-sample-disc.sh", directory});
    if (run.status != 0) throw std::runtime_error("make-sample-disc.sh failed: " + run.err);
}

SampleDisc makeSampleDiscImages(const std::string& directory) {
    namespace fs = std::filesystem;
    const fs::path samples = MORN_SOURCE_DIR "/samples";
    SampleDisc disc{directory + "/tree", {directory + "/joliet.iso", directory + "/plain.iso"}};
    const fs::path data = fs::path(disc.tree) / "DATA";
    fs::create_directories(data / "PICT");
    fs::create_directories(data / "TEXT");
    fs::create_directories(data / "DOCS");
    // copy_file throws when its target exists, so `directory` must not already hold the tree of an
    // earlier call.
    for (const char* name : {"pict.idx", "pict.dat"})
        fs::copy_file(samples / "pictures" / name, data / "PICT" / name);
    for (const char* name : {"item.dat", "itemloc.dat"})
        fs::copy_file(samples / "items" / name, data / "TEXT" / name);
    fs::copy_file(samples / "boxmorn-sample.cfb", data / "DOCS" / "SAMPLE.CFB");
    fs::copy_file(samples / "lantern.pic", data / "LANTERN.PIC");
    // Paired by index with disc.images, joliet.iso first and plain.iso second, so both lists must
    // keep the same order.
    const IsoNames names[] = {IsoNames::Joliet, IsoNames::Plain};
    for (size_t i = 0; i < disc.images.size(); ++i) {
        std::string failure = makeIsoImage(disc.tree, disc.images[i], names[i], "SAMPLES");
        if (!failure.empty()) throw std::runtime_error(failure);
    }
    return disc;
}

std::vector<std::string> onImage(std::vector<std::string> arguments, const std::string& image) {
    for (std::string& argument : arguments) {
        if (!argument.empty() && argument[0] == '@') argument = image + ":" + argument.substr(1);
    }
    return arguments;
}

std::string shown(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += argument + " ";
    return text;
}

std::map<std::string, std::string> filesBelow(const std::string& top) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        // Directories are walked but not entered in the map, so an empty one leaves no trace in a
        // comparison.
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), top).string()] = readBytes(entry.path().string());
    }
    return files;
}

}  // namespace morn::test
