// The rescue as a book for Kiwix: what joins the sink and the ZIM file
// (zim_output.h). Every file the sink settles goes in as it is made, from
// memory (ZimBook); at the end come the entries only the whole rescue can
// give (a suggestion per article, a page per compound file's tree), then
// the report, the metadata and the indexes (finishBook).
#pragma once

#include <string>
#include <vector>

#include "interface_labels.h"
#include "output_sink.h"
#include "rescue.h"
#include "zim_output.h"

namespace morn::all {

// The sink's files into the ZIM file.
class ZimBook final : public BookFeed {
public:
    explicit ZimBook(ZimOutput& zim) : zim_(zim) {}
    void add(BookEntry entry) override;
    void addFromOutput(const std::string& path, OutputRole role) override;

    ZimOutput& zim() { return zim_; }

    // From here on, which is once the exports are done, `progress` (when
    // not null) shows the ZIM phase: the entries libzim is done with of
    // those the book is to hold, and the time left. libzim's compression
    // and indexes hold up the pages still to come, so this is what the
    // rest of the run waits for. The book is to hold the entries given so
    // far, a page and a suggestion for each article of `contents` not yet
    // given, and the few index and
    // picture pages, counted as they come.
    void beginProgress(ProgressMeter* progress, const RescuedContents& contents);
    // Redraws the line, when it is time to, with where libzim stands.
    void showProgress();

private:
    ZimOutput& zim_;
    ProgressMeter* progress_ = nullptr;
    size_t articlesToCome_ = 0;
    size_t suggestionsToCome_ = 0;
};

// What names the book: its title is the rescue's (rescueTitle,
// pages/reader_pages.h), which heads its main page too; its name is the
// command line's --zim-name where given, else the disc's.
struct BookNaming {
    std::string source;       // SOURCE as given
    std::string volumeLabel;  // of a disc read in place, when it has one
    std::string title;        // the rescue's title
    std::string name;         // --zim-name
};

// The entries that need the whole rescue: a suggestion per article, by
// what a reader types (search_forms.h), and a page per compound file's
// tree, which the index links and a browser would list from the disk.
void addClosingEntries(ZimOutput& zim, const RescuedContents& contents,
                       const std::vector<std::string>& filesWritten, const InterfaceLabels& labels);

// What a library shows of the book, in the words of `labels`.
ZimDescription describeBook(const BookNaming& naming, const RescuedContents& contents,
                            const InterfaceLabels& labels);

// Finishes the ZIM file, which takes a while for a large disc (libzim
// catches up with what it was given, and writes the indexes): the progress
// line goes on meanwhile, and a Ctrl-C gives the file up. False with
// `failure` when it failed.
bool finishBook(Rescue& rescue, ZimBook& book, const ZimDescription& description, std::string& failure);

}  // namespace morn::all
