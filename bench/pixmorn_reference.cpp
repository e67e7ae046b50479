// pixmorn decoding with the reference model: the benchmark's baseline.
#include "model/reference_model.h"
#include "pixmorn_main.h"

int main(int argc, char** argv) { return morn::runPixmorn(argc, argv, morn::reference::hufDecode); }
