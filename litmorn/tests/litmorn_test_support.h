// Fixtures for litmorn's tests: item archives built with the test encoder,
// and runs of the litmorn program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_encoder.h"
#include "text_bytes.h"

namespace morn::test {

// The window as litmorn primes it for every article.

// Pseudo-random lowercase letters: text with next to no repeats, whose
// item stays about as long as the text.
std::string unrepeatingText(size_t length);

// The stored item that decodes to `text`.
Bytes encodeText(const std::string& text);

// Writes "itemloc.dat" and "item.dat" into `dir`, the items back to back
// in order.
void writeArchive(const std::string& dir, const std::vector<Bytes>& items);

// Runs build/litmorn in `workDir`; standard output goes to `stdoutPath`
// when one is given (and is then not captured).
ProgramRun runLitmorn(const std::string& workDir, const std::vector<std::string>& arguments,
                      const std::string& stdoutPath = "");

}  // namespace morn::test
