// The MIME types of a rescue's files; see mime_types.h.
#include "mime_types.h"

#include <cstring>

namespace morn::all {

std::string mimeTypeOf(const std::string& path) {
    struct Known {
        const char* extension;
        const char* type;
    };
    static const Known kKnown[] = {
        {".html", "text/html"},    {".css", "text/css"},       {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"}, {".emf", "image/emf"},      {".txt", "text/plain;charset=utf-8"},
        {".png", "image/png"},     {".js", "text/javascript"},
    };
    for (const Known& known : kKnown) {
        const size_t length = std::strlen(known.extension);
        if (path.size() > length && path.compare(path.size() - length, length, known.extension) == 0)
            return known.type;
    }
    return "application/octet-stream";
}

}  // namespace morn::all
