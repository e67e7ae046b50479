// Escaping text for HTML, the one way every page of a rescue does it, and
// the byte scan it is built on.
//
// The text is mostly Japanese, whose UTF-8 bytes are never markup, so runs
// that need nothing are passed over sixteen bytes at a time where the
// machine can (SSE2) and appended whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace morn::all {

// The length of the run at `bytes` (`count` of them) that holds none of
// `stops`.
template <char... stops>
inline size_t runWithout(const char* bytes, size_t count) {
    size_t at = 0;
#ifdef __SSE2__
    for (; at + 16 <= count; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    if (at < count && count >= 16) {
        // The last sixteen bytes, of which those before `at` were looked at.
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + count - 16));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> (at + 16 - count);
        return mask != 0 ? at + static_cast<size_t>(__builtin_ctz(mask)) : count;
    }
#endif
    while (at < count && ((bytes[at] != stops) && ...)) ++at;
    return at;
}

// Appends `text` with "&", "<", ">", '"' and "'" as character references,
// safe in element content and in a quoted attribute value alike.
inline void appendEscapedHtml(std::string& out, std::string_view text) {
    size_t plain = 0;
    size_t at = 0;
    for (;;) {
        at += runWithout<'&', '<', '>', '"', '\''>(text.data() + at, text.size() - at);
        if (at == text.size()) break;
        std::string_view reference = "&#39;";
        switch (text[at]) {
            case '&':
                reference = "&amp;";
                break;
            case '<':
                reference = "&lt;";
                break;
            case '>':
                reference = "&gt;";
                break;
            case '"':
                reference = "&quot;";
                break;
        }
        out.append(text.data() + plain, at - plain);
        out += reference;
        plain = ++at;
    }
    out.append(text.data() + plain, text.size() - plain);
}

}  // namespace morn::all
