// A name from a disc as a line of text shows it; see shown_name.h.
#include "shown_name.h"

namespace morn {

std::string shownName(std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(name.size());
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace morn
