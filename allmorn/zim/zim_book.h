// The rescue as a book for Kiwix: what joins the sink and the ZIM file
// (zim_output.h). Every file the sink settles goes in as it is made, from
// memory (ZimBook); at the end come the entries only the whole rescue can
// give (a suggestion per reading, a page per compound file's tree), then
// the report, the metadata and the indexes (finishBook).
#pragma once

#include <string>
#include <vector>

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

private:
    ZimOutput& zim_;
};

// What names the book: the command line's --zim-title and --zim-name where
// given, else the disc.
struct BookNaming {
    std::string source;       // SOURCE as given
    std::string volumeLabel;  // of a disc read in place, when it has one
    std::string title;        // --zim-title
    std::string name;         // --zim-name
};

// The entries that need the whole rescue: a suggestion per reading, which
// is what a reader types, and a page per compound file's tree, which the
// index links and a browser would list from the disk.
void addClosingEntries(ZimOutput& zim, const RescuedContents& contents,
                       const std::vector<std::string>& filesWritten);

// What a library shows of the book.
ZimDescription describeBook(const BookNaming& naming, const RescuedContents& contents);

// Finishes the ZIM file, which takes a while for a large disc (the
// indexes are written then): the progress line goes on meanwhile, and a
// Ctrl-C gives the file up. False with `failure` when it failed.
bool finishBook(Rescue& rescue, ZimOutput& zim, const ZimDescription& description, std::string& failure);

}  // namespace morn::all
