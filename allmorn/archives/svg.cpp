// EMF pictures as SVG; see svg.h.
//
// The picture is checked and made ready by fixupEmf (emf_fixup.h) before
// the converter sees it, so that a damaged picture is refused here rather
// than left to a library that trusts what it reads. The converter's use of
// global state is not documented, so one conversion runs at a time.
#include "svg.h"

#include <cstdlib>
#include <mutex>

#include "emf_fixup.h"

#ifdef MORN_HAVE_EMF2SVG
#include <emf2svg.h>
#endif

namespace morn::all {

#ifdef MORN_HAVE_EMF2SVG

bool svgAvailable() { return true; }

bool convertEmfToSvg(const uint8_t* emf, size_t length, std::string& svg, std::string& reason) {
    std::vector<uint8_t> fixed;
    if (!fixupEmf(emf, length, fixed, reason)) return false;
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> lock(oneAtATime);
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    size_t outLength = 0;
    int converted =
        ::emf2svg(reinterpret_cast<char*>(fixed.data()), fixed.size(), &out, &outLength, &options);
    if (converted == 1 && out != nullptr) svg.assign(out, outLength);
    std::free(out);
    if (converted != 1) reason = "libemf2svg could not convert it";
    return converted == 1;
}

#else

bool svgAvailable() { return false; }

bool convertEmfToSvg(const uint8_t* emf, size_t length, std::string&, std::string& reason) {
    std::vector<uint8_t> fixed;
    if (fixupEmf(emf, length, fixed, reason)) reason = "built without libemf2svg";
    return false;
}

#endif

}  // namespace morn::all
