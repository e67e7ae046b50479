// The bundled samples laid out as a disc, the two ways the tests need it.
//
// The sample disc of tools/make-sample-disc.sh is the one a user tries
// allmorn on: upper-case picture archive names as on many copies of discs,
// and one damaged item, so that a rescue has something to report. allmorn's
// tests rescue it.
//
// The programs' tests of "IMAGE:PATH" need the samples whole and under the
// names pixmorn and litmorn open in a directory: the sample picture archive
// lies in DATA/PICT, the sample item archive in DATA/TEXT, the sample
// compound file as DATA/DOCS/SAMPLE.CFB and the sample picture as
// DATA/LANTERN.PIC, in a directory tree as a mount shows them, and in images
// of that tree made by genisoimage, a writer of ISO 9660 independent of
// morn: one with Joliet names and one with the plain level 1 names alone
// ("LANTERN.PIC;1"), since a program must find its files in both. What a
// program makes of a file in an image must be what it makes of the same
// file in the tree.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace morn::test {

// The disc of tools/make-sample-disc.sh in `directory`; throws when the
// script fails.
void makeSampleDisc(const std::string& directory);

struct SampleDisc {
    std::string tree;                 // the directory
    std::vector<std::string> images;  // its images
};

// Lays the samples out under `directory` and makes the images; throws when
// genisoimage is missing or fails.
SampleDisc makeSampleDiscImages(const std::string& directory);

// `arguments` with every one that begins with "@" pointed into `image`:
// "@DATA/PICT" becomes "IMAGE:DATA/PICT".
std::vector<std::string> onImage(std::vector<std::string> arguments, const std::string& image);

// The arguments on one line, for a test's trace.
std::string shown(const std::vector<std::string>& arguments);

// Every file below `top`, by its path from there, with its contents: what
// a run wrote, to hold against another run's.
std::map<std::string, std::string> filesBelow(const std::string& top);

}  // namespace morn::test
