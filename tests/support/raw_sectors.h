// Disc images for the tests, made by tools independent of morn: an ISO
// 9660 image of a directory, made by genisoimage, and the same sectors as a
// ripper writes them, raw 2352-byte sectors in a .bin with its cue sheet.
//
// The raw sectors carry no error codes (zeros where EDC and ECC go): libcdio
// reads the data without checking them, and a test that wants a damaged
// .bin damages it itself.
#pragma once

#include <string>

namespace morn::test {

enum class RawTrackMode {
    Mode1,      // sync, header, 2048 data bytes, 288 bytes of error codes
    Mode2Form1  // sync, header, 8-byte subheader, 2048 data bytes, 280 bytes
};

// The 2048-byte sectors in `iso` as raw sectors of `mode`, numbered from
// the first on (a last sector cut short is filled out with zeros).
std::string rawSectors(const std::string& iso, RawTrackMode mode);

// A cue sheet of one data track in `binName`, a name beside the cue sheet.
std::string cueSheet(const std::string& binName, RawTrackMode mode);

// Writes `iso` as `directory`/`stem`.bin and its cue sheet
// `directory`/`stem`.cue; the cue sheet's path. Throws when a file cannot
// be written.
std::string writeBinAndCue(const std::string& iso, RawTrackMode mode, const std::string& directory,
                           const std::string& stem);

enum class IsoNames {
    Plain,      // level 1: upper-case 8.3 names with a ";1" version
    Joliet,     // -J
    RockRidge,  // -R
    Both        // -J -R
};

// Makes an ISO 9660 image of the directory `source` at `isoPath` with
// genisoimage, with no padding after the last file; the volume label is
// `label`. An empty string, else what went wrong (genisoimage missing or
// what it said).
std::string makeIsoImage(const std::string& source, const std::string& isoPath, IsoNames names,
                         const std::string& label);

}  // namespace morn::test
