// Fuzz target: the rewrite of EMF pictures before the SVG converter
// (allmorn/archives/emf_fixup.h). The input is the picture. Whatever it holds, the
// rewrite either refuses it or gives a well-formed record chain from a
// header to an end-of-file record, whose header states its size and
// count, whose text records all lie inside themselves, and which a second
// rewrite accepts.
#include "emf_fixup.h"
#include "byte_order.h"
#include "fuzz_support.h"

namespace {

using morn::readLittleEndian32;

void checkChain(const std::vector<uint8_t>& emf) {
    fuzz::require(emf.size() >= 88 && readLittleEndian32(emf.data()) == morn::all::kEmrHeader,
                  "the rewrite does not start with a header");
    fuzz::require(readLittleEndian32(emf.data() + 48) == emf.size(), "the header's size is wrong");
    size_t at = 0;
    uint32_t records = 0;
    uint32_t type = 0;
    while (at < emf.size()) {
        fuzz::require(emf.size() - at >= 8, "a record is cut short");
        type = readLittleEndian32(emf.data() + at);
        uint32_t size = readLittleEndian32(emf.data() + at + 4);
        fuzz::require(size >= 8 && size % 4 == 0 && size <= emf.size() - at, "a record of a bad size");
        at += size;
        ++records;
    }
    fuzz::require(type == morn::all::kEmrEof, "the rewrite does not end with an end-of-file record");
    fuzz::require(readLittleEndian32(emf.data() + 52) == records, "the header's record count is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> fixed;
    std::string reason;
    if (!morn::all::fixupEmf(data, size, fixed, reason)) {
        fuzz::require(!reason.empty(), "a refusal without a reason");
        return 0;
    }
    checkChain(fixed);
    // Text at most doubles (one byte to a UTF-16 unit), and one record is added.
    fuzz::require(fixed.size() <= 2 * size + 16, "the rewrite grew beyond bounds");
    std::vector<uint8_t> again;
    fuzz::require(morn::all::fixupEmf(fixed.data(), fixed.size(), again, reason),
                  "the rewrite refuses its own output");
    checkChain(again);
    return 0;
}
