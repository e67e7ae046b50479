/*
 * Declares the dictionary that fills window positions 0 to 1320 before an item is decoded.
 */
#pragma once

#include <cstdint>

namespace morn {

constexpr int kTextDictionaryLength = 1321;
extern const uint8_t textDictionary[kTextDictionaryLength];

}  // namespace morn
