// Names of the exported tree: element names turned into file-system names.
//
// Element names are UTF-16 (at most 31 units); file names here are UTF-8 bytes
// with "/" as the only separator. No name taken from the compound file may
// lead out of the output tree, so a "/" in it becomes "_" and a name that
// would be "." or ".." gets "_" in front.
//
// Many file systems a rescue is written to ignore case: exFAT and FAT on
// USB sticks, NTFS, SMB shares. There "Data" and "DATA" are one file, so
// names are compared by their key (nameKey): the name in upper case, by
// the same 16-bit table those file systems and the compound-file format
// itself use.
#pragma once

#include <string>
#include <string_view>

namespace morn {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The directory name of a storage: its name with "/" made "_"; other bytes stay.
std::string storageDirectoryName(std::u16string_view name);

// The file name of a stream: without its first character when
// `skipFirstCharacter` is set, control bytes and "/" made "_". Empty when
// nothing is left, in which case no file can be written.
std::string streamFileName(std::u16string_view name, bool skipFirstCharacter);

// The key two names share when a case-insensitive file system takes them
// for one: every character of the Basic Multilingual Plane in its simple
// upper case. Bytes that are not UTF-8 stay as they are.
std::string nameKey(std::string_view name);

// The last "/"-separated component of `path`.
std::string_view pathBaseName(std::string_view path);

// The root storage's directory name: the input's base name without its last
// dot and what follows.
std::string rootDirectoryName(std::string_view inputPath);

}  // namespace morn
