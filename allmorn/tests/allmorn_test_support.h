// Fixtures for allmorn's tests: the sample disc, item archives made with
// the test encoder, runs of the programs, and whole trees read back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace morn::all::test {

using morn::test::ProgramRun;

extern const std::string kSourceDir;

// The disc of tools/make-sample-disc.sh in `dir`.
void makeSampleDisc(const std::string& dir);

ProgramRun runAllmorn(const std::vector<std::string>& arguments);
ProgramRun runTool(const char* program, const std::vector<std::string>& arguments,
                   const std::string& workingDirectory = ".");

// "itemloc.dat" and "item.dat" in `dir` holding one item per text.
void writeItemArchive(const std::string& dir, const std::vector<std::string>& texts);

// Every file below `dir` by its relative path, with its bytes; directories
// end in "/" and have no bytes.
std::map<std::string, std::string> readTree(const std::string& dir);

// Code page 932 to UTF-8 with iconv, for expected texts.
std::string fromCp932(const std::string& bytes);

// Every piece of `text` between `before` and the next `after`, in order.
std::vector<std::string> between(const std::string& text, const std::string& before,
                                 const std::string& after);

// `text` with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// The lines of litmorn's output.
std::vector<std::string> lines(const std::string& text);

}  // namespace morn::all::test
