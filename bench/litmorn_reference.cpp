// litmorn's all-articles run with the reference model: the benchmark's
// baseline. Usage: litmorn-reference [-j N] -e DIR -i DIR (the number is
// taken and ignored: the baseline runs on one thread).
#include <cstring>

#include "reference_decode.h"

int main(int argc, char** argv) {
    const char* locationDir = ".";
    const char* dataDir = ".";
    for (int next = 1; next + 1 < argc; ++next) {
        if (std::strcmp(argv[next], "-e") == 0) locationDir = argv[next + 1];
        if (std::strcmp(argv[next], "-i") == 0) dataDir = argv[next + 1];
    }
    return morn::bench::printArticlesWithReference(locationDir, dataDir);
}
