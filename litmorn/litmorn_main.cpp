#include "litmorn_main.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "article_run.h"
#include "command_line.h"
#include "io_error.h"
#include "item_archive.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "progress.h"
#include "text_dictionary.h"
#include "text_output.h"
#include "thread_count.h"

namespace morn {

namespace {

constexpr const char* kProgramName = "litmorn";
// Everything one run holds, reused from item to item.
struct Litmorn {
    ItemArchive archive;
    Decoder decoder;
    OutputBuffer console{1};
    TextOutput text{&console, 0};
    ArticleRun articles{archive, decoder, console, text};
};

int fail(Litmorn& run, const char* operation) {
    run.console.flush();
    std::fprintf(stderr, "%s: %s() failed\n", kProgramName, operation);
    return 1;
}

int printOne(Litmorn& run, int32_t itemno) {
    int32_t decodedLength = itemSelect(run.archive, run.decoder.reader, itemno);
    if (decodedLength < 0) return fail(run, "itemSelect");
    printSelectedArticle(run.articles, decodedLength);
    return 0;
}

}  // namespace

int runLitmorn(int argc, char** argv) {
    LitmornCommand command = parseLitmornCommand(argc, argv);
    if (std::optional<int> status = answerCommandAction(command.action, kLitmornTexts)) return *status;
    auto run = std::make_unique<Litmorn>();
    run->decoder.settings = DecoderSettings{kTextWindow, textSink(run->text), nullptr};
    if (!itemOpenIn(run->archive, command.dataDir, command.locationDir)) {
        // A disc that cannot be read, or a path missing on it, is said as
        // such: "itemOpen() failed" would not tell which.
        if (run->archive.problem.empty()) {
            std::fprintf(stderr, "%s: itemOpen() failed\n", kProgramName);
        } else {
            std::fprintf(stderr, "%s: %s\n", kProgramName, run->archive.problem.c_str());
        }
        return 1;
    }
    int status = 0;
    if (command.itemno >= 0) {
        status = printOne(*run, command.itemno);
    } else {
        // Standard output carries the articles: no line goes between them on
        // a terminal, but with the text going elsewhere one shows after a
        // second, and goes before the write error below.
        ProgressMeter progress(progressTerminal(true), kProgramName, "articles", itemCount(run->archive));
        run->articles.progress = &progress;
        printAllArticles(run->articles, threadsFor(command.threads));
        run->articles.progress = nullptr;
    }
    if (!flushStandardOutput(run->console, kProgramName)) return 1;
    return status;
}

}  // namespace morn
