// A name from a disc as a line of text shows it.
//
// A disc's names are bytes: a damaged or hostile one may hold a newline,
// which would forge a line of the report, or an escape sequence, which
// would clear the terminal of whoever reads it. Such bytes, and the
// backslash that begins the escape, are shown as \xNN; every other byte
// (UTF-8, Shift-JIS) is kept, so a name reads as it stands on the disc.
#pragma once

#include <string>
#include <string_view>

namespace morn {

std::string shownName(std::string_view name);

}  // namespace morn
