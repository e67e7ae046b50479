// Making directories and files in the output tree through directory
// descriptors.
//
// Every directory and file is made relative to its parent directory's open
// descriptor, and no symbolic link is ever followed: a link that stands
// where a directory or a file goes is removed and replaced, as tar does, so
// nothing already in the tree can lead a write outside it, and no path grows
// with the depth of the tree. Anything else that stands where a directory
// goes (a file, say) is left alone and the directory is not made.
//
// A file is written under a temporary name in its own directory and renamed
// to its name only when complete, after whatever stood under that name was
// removed: no partial file ever carries the name, and the new file is never
// the old one rewritten (emptying a large file in place can make its close
// wait for the disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_io.h"

namespace morn::box {

// The directory `name` inside `parent`, made when missing; an open
// descriptor, or none with errno saying why.
FileDescriptor enterDirectory(int parent, const std::string& name);

// One output file on its way to its name.
struct PendingFile {
    int directory = -1;
    std::string temporaryName;
    FileDescriptor file;
};

// Creates a new, empty temporary file in `directory`, named after the
// process and `serial`, which counts up past every name tried. False with
// errno set.
bool beginFile(int directory, unsigned& serial, PendingFile& pending);
// Appends `count` bytes. False with errno set.
bool appendToFile(PendingFile& pending, const uint8_t* bytes, size_t count);
// Closes the file and gives it `name`, replacing what stood there unless it
// is a directory. False with errno set, and then the file is gone.
bool finishFile(PendingFile& pending, const std::string& name);
// Closes and removes the temporary file.
void abandonFile(PendingFile& pending);

// Whether a directory stands under `name` in `directory` (a link to one does
// not count).
bool isDirectoryEntry(int directory, const std::string& name);

}  // namespace morn::box
