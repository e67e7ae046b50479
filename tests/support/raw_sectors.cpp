#include "raw_sectors.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace morn::test {

namespace {

constexpr size_t kDataBytes = 2048;
constexpr size_t kRawBytes = 2352;
// A disc's first data sector lies two seconds (150 frames) after the start
// of its addresses: the pregap every header counts.
constexpr uint32_t kPregapFrames = 150;

char bcd(uint32_t value) { return static_cast<char>((value / 10) << 4 | value % 10); }

// The genisoimage on the search path, or an empty string; runProgram takes
// a path, not a name to look up.
std::string genisoimagePath() {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr && *path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string candidate = (directory.empty() ? "." : directory) + "/genisoimage";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

std::string rawSectors(const std::string& iso, RawTrackMode mode) {
    size_t sectors = (iso.size() + kDataBytes - 1) / kDataBytes;
    std::string raw;
    raw.reserve(sectors * kRawBytes);
    for (size_t i = 0; i < sectors; ++i) {
        raw += '\0';
        raw.append(10, '\xFF');
        raw += '\0';
        uint32_t frame = static_cast<uint32_t>(i) + kPregapFrames;
        raw += bcd(frame / (75 * 60));
        raw += bcd(frame / 75 % 60);
        raw += bcd(frame % 75);
        raw += mode == RawTrackMode::Mode1 ? '\1' : '\2';
        // Form 1's subheader, twice: file 0, channel 0, submode "data".
        if (mode == RawTrackMode::Mode2Form1) raw.append("\0\0\x08\0\0\0\x08\0", 8);
        std::string data = iso.substr(i * kDataBytes, kDataBytes);
        data.resize(kDataBytes, '\0');
        raw += data;
        raw.append(mode == RawTrackMode::Mode1 ? 288 : 280, '\0');
    }
    return raw;
}

std::string cueSheet(const std::string& binName, RawTrackMode mode) {
    return "FILE \"" + binName + "\" BINARY\n  TRACK 01 " +
           (mode == RawTrackMode::Mode1 ? "MODE1/2352" : "MODE2/2352") + "\n    INDEX 01 00:00:00\n";
}

std::string writeBinAndCue(const std::string& iso, RawTrackMode mode, const std::string& directory,
                           const std::string& stem) {
    writeBytes(directory + "/" + stem + ".bin", rawSectors(iso, mode));
    std::string cue = directory + "/" + stem + ".cue";
    writeBytes(cue, cueSheet(stem + ".bin", mode));
    return cue;
}

std::string makeIsoImage(const std::string& source, const std::string& isoPath, IsoNames names,
                         const std::string& label) {
    std::string program = genisoimagePath();
    if (program.empty()) return "genisoimage is not installed (Debian package genisoimage)";
    // UTF-8 names in, so that Joliet and Rock Ridge keep what the source
    // tree spells; -no-pad, so that the last file ends the image and a read
    // past the end shows.
    std::vector<std::string> arguments = {"-quiet", "-no-pad", "-input-charset", "utf-8", "-V", label};
    if (names == IsoNames::Joliet || names == IsoNames::Both) arguments.push_back("-J");
    if (names == IsoNames::RockRidge || names == IsoNames::Both) arguments.push_back("-R");
    arguments.insert(arguments.end(), {"-o", isoPath, source});
    ProgramRun run = runProgram(program, arguments);
    if (run.status != 0) return "genisoimage failed (status " + std::to_string(run.status) + "): " + run.err;
    return "";
}

}  // namespace morn::test
