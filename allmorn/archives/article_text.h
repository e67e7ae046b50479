// An article's decoded bytes as UTF-8 text.
//
// The bytes are split exactly as litmorn splits them for its escaped line
// (shift_jis.h): what litmorn shows as it is, printable ASCII and
// Shift-JIS pairs, is converted from code page 932 to UTF-8; what litmorn
// shows in hex stays in the same "\xNN" form, so nothing is lost or
// silently changed. Two departures serve a reader: a CR LF pair becomes a
// line break, and a pair that litmorn shows as it is but that code page
// 932 does not define is shown in hex as well, since it has no UTF-8 form.
// A lead byte left waiting at the end of the article is dropped, as litmorn
// drops it.
//
// iconv converts every pair once, into a table shared by all threads, so
// that an article converts by lookups rather than by a call per run of
// text.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace morn::all {

// One character of `length` (1 or 2) bytes through `converter`, from a
// fresh state, into `out`: the bytes it gives, or 0 when it has no form in
// the target code or needs more than `outSize` bytes.
size_t convertCharacter(iconv_t converter, const uint8_t* bytes, size_t length, char* out, size_t outSize);

class ArticleConverter {
public:
    ArticleConverter();

    // False when the system has no code page 932 converter.
    bool usable() const { return table_ != nullptr; }
    // Appends the UTF-8 text of `bytes` to `text`.
    void convert(const uint8_t* bytes, size_t count, std::string& text) const;

    // The UTF-8 form of one pair, lead byte first: up to three bytes, and a
    // length of 0 where code page 932 does not define the pair.
    struct PairForm {
        uint8_t length;
        char bytes[3];
    };

private:
    const PairForm* table_;  // indexed by lead << 8 | trail
};

}  // namespace morn::all
