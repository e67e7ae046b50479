// An all-items run of litmorn: every article in location order, one line
// each on standard output, until the first selection that fails or until
// standard output fails. With more than one thread the articles are
// decoded side by side and printed in order, with the output and outcome
// of the one-thread run.
#pragma once

#include "item_archive.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "progress.h"
#include "text_output.h"

namespace morn {

struct ArticleRun {
    ItemArchive& archive;
    Decoder& decoder;  // prints through `text`
    OutputBuffer& console;
    TextOutput& text;
    ProgressMeter* progress = nullptr;  // told of every line an all-items run prints
};

// The selected item's line: its text, then the newline, whether or not its
// bit stream held out. A stream that ends early is not reported.
void printSelectedArticle(ArticleRun& run, int32_t decodedLength);

// Every item of the open archive, on `threads` threads (1: the one-thread
// loop), until the first that cannot be selected or until standard output
// fails.
void printAllArticles(ArticleRun& run, int threads);

}  // namespace morn
