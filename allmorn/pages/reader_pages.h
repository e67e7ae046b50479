// What a reader opens, made once every archive is exported: each item
// archive's articles put into dictionary order (reading_order.h), their
// pages (article_pages.h), the index pages (index_pages.h) and the one
// style sheet (style_sheet.h), all handed to the sink.
#pragma once

#include <string>

#include "rescue.h"

namespace morn::all {

// The pages in the words of the rescue's language, the top page headed by
// its title.
void writeReaderPages(Rescue& rescue);

// What the disc calls an encyclopaedia: the title of its first article
// (item 0), which opens it; empty when it has none.
std::string encyclopaediaTitle(const RescuedItemArchive& archive);

// What names a whole rescue, on the index's top page and as the book's
// title alike: the title given on the command line, else the disc's volume
// label, else the title of its one encyclopaedia, else SOURCE's last name.
std::string rescueTitle(const std::string& given, const std::string& volumeLabel, const std::string& source,
                        const RescuedContents& contents);

}  // namespace morn::all
