// litmorn decoding with the reference model: the benchmark's baseline.
#include "litmorn_main.h"
#include "model/reference_model.h"

int main(int argc, char** argv) { return morn::runLitmorn(argc, argv, morn::reference::hufDecode); }
