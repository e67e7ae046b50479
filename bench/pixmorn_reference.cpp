// pixmorn's whole-archive run with the reference model: the benchmark's
// baseline. Usage: pixmorn-reference [-j N] -p DIR (the number is taken and
// ignored: the baseline runs on one thread).
#include <cstring>

#include "reference_decode.h"

int main(int argc, char** argv) {
    for (int next = 1; next + 1 < argc; ++next) {
        if (std::strcmp(argv[next], "-p") == 0)
            return morn::bench::decodePicturesWithReference(argv[next + 1]);
    }
    return 2;
}
