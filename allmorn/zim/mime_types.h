// The MIME type of each kind of file a rescue holds, as a ZIM file must
// give it with every entry: a reader shows or offers an entry by its type,
// never by the extension of its path.
#pragma once

#include <string>

namespace morn::all {

// The MIME type a reader needs for a file of the rescue, by its extension;
// "application/octet-stream" for any other (a stream of a compound file).
std::string mimeTypeOf(const std::string& path);

}  // namespace morn::all
