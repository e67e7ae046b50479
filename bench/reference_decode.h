// The benchmark's baseline: whole archives decoded by the reference model
// (the adaptive Huffman model done the straightforward way, with its own
// bit-by-bit loop) instead of the decoder's own model and loop. The files
// and lines come out as pixmorn's and litmorn's do, on one thread, so that
// the benchmark checks them alike and times the model's cost alone.
#pragma once

namespace morn::bench {

// Every picture of the archive in `dir` into the current directory, until
// the first that cannot be read; its status.
int decodePicturesWithReference(const char* dir);

// Every article of the archive (itemloc.dat in `locationDir`, item.dat in
// `dataDir`) as one escaped line on standard output; its status.
int printArticlesWithReference(const char* locationDir, const char* dataDir);

}  // namespace morn::bench
