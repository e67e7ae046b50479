// The MIME types of a rescue's files; see mime_types.h.
#include "mime_types.h"

#include <strings.h>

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
        {".png", "image/png"},     {".gif", "image/gif"},      {".bmp", "image/bmp"},
        {".jpeg", "image/jpeg"},   {".js", "text/javascript"},
    };
    // A file copied from the disc keeps its spelling there: "README.TXT".
    for (const Known& known : kKnown) {
        const size_t length = std::strlen(known.extension);
        if (path.size() > length && ::strcasecmp(path.c_str() + path.size() - length, known.extension) == 0)
            return known.type;
    }
    return "application/octet-stream";
}

}  // namespace morn::all
