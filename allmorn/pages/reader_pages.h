// What a reader opens, made once every archive is exported: each item
// archive's articles put into dictionary order (reading_order.h), their
// pages (article_pages.h), the index pages (index_pages.h) and the one
// style sheet (style_sheet.h), all handed to the sink.
#pragma once

#include "rescue.h"

namespace morn::all {

void writeReaderPages(Rescue& rescue);

}  // namespace morn::all
