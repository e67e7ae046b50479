// The window priming of every article: the dictionary that opens the
// window before an article is decoded, and where decoding starts.
#pragma once

#include <cstdint>

#include "lz_decoder.h"

namespace morn {

constexpr int kTextDictionaryLength = 1321;
extern const uint8_t textDictionary[kTextDictionaryLength];

// How every article primes the window: '@' bytes, this dictionary, and the
// first decoded byte at 612, inside the dictionary rather than after it.
inline constexpr WindowSettings kTextWindow{0x40, textDictionary, kTextDictionaryLength, 612};

}  // namespace morn
