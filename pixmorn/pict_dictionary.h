/*
 * Declares a read-only table of 1480 bytes and its length.
 */
#pragma once

#include <cstdint>

namespace morn {

constexpr int kPictDictionaryLength = 1480;
extern const uint8_t pictDictionary[kPictDictionaryLength];

}  // namespace morn
