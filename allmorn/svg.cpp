// EMF pictures as SVG; see svg.h.
//
// An EMF file is a chain of records, each a 32-bit type and a 32-bit size
// (little-endian, the size a multiple of four and at least eight), the first
// a header (type 1) and the last an end-of-file record (type 14). The chain
// is checked before the converter sees the picture, so that a damaged
// picture is refused here rather than left to a library that trusts what
// it reads. The converter's use of global state is not documented, so one
// conversion runs at a time.
#include "svg.h"

#include <cstdlib>
#include <mutex>

#include "byte_order.h"

#ifdef MORN_HAVE_EMF2SVG
#include <emf2svg.h>
#endif

namespace morn::all {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;

bool wellFormedRecords(const uint8_t* emf, size_t length, std::string& reason) {
    size_t at = 0;
    for (bool first = true;; first = false) {
        if (length - at < 8) {
            reason = "EMF record chain is cut short";
            return false;
        }
        uint32_t type = readLittleEndian32(emf + at);
        uint32_t size = readLittleEndian32(emf + at + 4);
        if (size < 8 || size % 4 != 0 || size > length - at) {
            reason = "EMF record of a bad size";
            return false;
        }
        if (first && type != kEmrHeader) {
            reason = "not an EMF picture";
            return false;
        }
        at += size;
        if (type == kEmrEof) return true;
    }
}

}  // namespace

#ifdef MORN_HAVE_EMF2SVG

bool svgAvailable() { return true; }

bool convertEmfToSvg(const uint8_t* emf, size_t length, std::string& svg, std::string& reason) {
    if (!wellFormedRecords(emf, length, reason)) return false;
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> lock(oneAtATime);
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    size_t outLength = 0;
    // The converter takes a mutable buffer but only reads it.
    int converted =
        ::emf2svg(const_cast<char*>(reinterpret_cast<const char*>(emf)), length, &out, &outLength, &options);
    if (converted == 1 && out != nullptr) svg.assign(out, outLength);
    std::free(out);
    if (converted != 1) reason = "libemf2svg could not convert it";
    return converted == 1;
}

#else

bool svgAvailable() { return false; }

bool convertEmfToSvg(const uint8_t* emf, size_t length, std::string&, std::string& reason) {
    if (wellFormedRecords(emf, length, reason)) reason = "built without libemf2svg";
    return false;
}

#endif

}  // namespace morn::all
