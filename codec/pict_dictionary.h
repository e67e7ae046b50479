// The window priming of every picture: the dictionary that opens the
// window before a picture is decoded, and where decoding starts.
#pragma once

#include <cstdint>

#include "lz_decoder.h"

namespace morn {

constexpr int kPictDictionaryLength = 1480;
extern const uint8_t pictDictionary[kPictDictionaryLength];

// How every picture primes the window: spaces, this dictionary, and the
// first decoded byte right behind the dictionary.
inline constexpr WindowSettings kPictureWindow{0x20, pictDictionary, kPictDictionaryLength,
                                               kPictDictionaryLength};

}  // namespace morn
