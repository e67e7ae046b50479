// The one way out of a rescue: every file allmorn makes is handed to an
// OutputSink once, with its role, and the sink alone writes it under
// OUTDIR, lists it for the next run (written_files.h), counts it in the
// report and feeds it to the book (the ZIM file), from memory, as it is
// made.
//
// A file is staged on a worker thread (prepare, or a streamed file for a
// picture too large to hold) and settled on the caller's thread in item
// order (settle), or delivered whole in one step (deliver). Its role says
// where it goes:
//
//   role          a file in OUTDIR           in the book
//   kArticlePage  unless --no-html           listed by its title, searched
//   kPage         unless --no-html           as a page, not listed
//   kStyleSheet   unless --no-html           as it is
//   kScript       unless --no-html           as it is (the search box's)
//   kArticleText  always                     no: its page holds it
//   kPicture      always                     as it is
//   kStream       always                     read from its file
//   kOtherFile    always                     as it is
//   kReport       always, not counted        as it is
//
// The sink has two forms. On disk it writes through the directories it
// opens below OUTDIR, never through a link, staging every file so that a
// reader never sees half of one. In memory it keeps every file in a map
// and touches no disk, for tests and for fuzzing a whole rescue; only the
// streams of compound files, which the tree export writes through
// directories of its own, pass through a private scratch directory there.
//
// A file that a later one of the same path may replace (a picture archive
// whose ids repeat) goes to the book only once the run knows which is
// final (Replacement::kMayBeReplaced, feedReplaceable).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "io_error.h"
#include "output_tree.h"
#include "report.h"

namespace morn::all {

enum class OutputRole {
    kArticlePage,
    kPage,
    kStyleSheet,
    kScript,
    kArticleText,
    kPicture,
    kStream,
    kOtherFile,  // a text or picture of the disc that is in no archive, copied
    kReport,
};

enum class Replacement { kFinal, kMayBeReplaced };

// Where pages go besides the book: written as files, or not (--no-html).
enum class PageFiles { kWritten, kNotWritten };

// One file as the book takes it. A page has a title; an article's page
// also the text its full-text index gets.
struct BookEntry {
    std::string path;  // from OUTDIR: the same in the book, so every relative link works
    OutputRole role = OutputRole::kPage;
    std::string title;
    std::string bytes;
    std::string readerText;
};

// What feeds the book; the ZIM wing implements it.
class BookFeed {
public:
    virtual ~BookFeed() = default;
    virtual void add(BookEntry entry) = 0;
    // A file the sink did not keep in memory: the book reads it from OUTDIR.
    virtual void addFromOutput(const std::string& path, OutputRole role) = 0;
};

// A directory below OUTDIR that files are handed over in.
struct OutputDirectory {
    std::string path;           // from OUTDIR; "" for OUTDIR itself
    FileDescriptor descriptor;  // on disk, where the role's files are written
    bool opened = false;        // by openDirectory, whatever the form

    bool isOpen() const { return opened; }
};

// A file staged on a worker thread, waiting to be settled.
struct PreparedOutput {
    std::string path;  // from OUTDIR
    OutputRole role = OutputRole::kPicture;
    Replacement replacement = Replacement::kFinal;
    std::string title;       // of a page
    std::string readerText;  // of an article's page
    StagedFile file;         // on disk, until it is moved into place
    std::string bytes;       // when kept: for the book, or in memory
    bool bytesKept = false;
    uint64_t size = 0;
    bool ready = false;  // staged whole, or nothing to write for its role

    // Dropped before it is settled, it leaves nothing behind.
    void discard();
};

class OutputSink {
public:
    // On disk: OUTDIR open as `root`, which the caller keeps open.
    OutputSink(int root, Report& report, PageFiles pages, BookFeed* book);
    // In memory.
    OutputSink(Report& report, PageFiles pages, BookFeed* book);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    bool inMemory() const { return root_ < 0; }
    // Whether pages are made at all: as files, or for the book.
    bool makesPages() const { return pages_ == PageFiles::kWritten || book_ != nullptr; }
    bool writesPages() const { return pages_ == PageFiles::kWritten; }
    bool hasBook() const { return book_ != nullptr; }
    // Whether a file of `role` is best handed over whole: the book or the
    // memory form takes its bytes. Otherwise it may be streamed.
    bool wantsBytes(OutputRole role) const;

    // Opens (and makes, where files of `role` are written) the directory
    // `path` below OUTDIR, never through a link.
    bool openDirectory(const std::string& path, OutputRole role, OutputDirectory& directory,
                       IoError& failure);

    // On a worker thread: `bytes` staged as `name` in `directory`.
    bool prepare(const OutputDirectory& directory, const std::string& name, OutputRole role,
                 std::string bytes, PreparedOutput& output, IoError& failure);
    // On a worker thread, for a file written as it is made: the staged file
    // is created, its descriptor for the writer to take (StagedFile's
    // takeDescriptor). The writer then calls streamed() with the size
    // written. The memory form makes no file: its writer hands the bytes
    // whole (finishWhole).
    bool beginStreamed(const OutputDirectory& directory, const std::string& name, OutputRole role,
                       PreparedOutput& output, IoError& failure);
    void streamed(PreparedOutput& output, uint64_t size);
    // Or, once begun so, all of its bytes at once, which the sink keeps
    // where it wants them (wantsBytes).
    bool finishWhole(PreparedOutput& output, std::string bytes, IoError& failure);

    // On the caller's thread, in order: the file moved into place, listed,
    // counted and fed to the book. False with `failure` when it could not
    // be moved into place; nothing is listed then.
    bool settle(PreparedOutput& output, IoError& failure);
    // Both steps at once, on the caller's thread.
    bool deliver(const OutputDirectory& directory, const std::string& name, OutputRole role,
                 std::string bytes, IoError& failure, const std::string& title = "");

    // The bytes of a file this run settled in `directory`, as many as it
    // wrote; false when they cannot all be read back.
    bool readBack(const OutputDirectory& directory, const std::string& name, uint64_t size,
                  std::string& bytes) const;

    // A file that another writer put in place in a directory opened here
    // (the compound-file export's streams), and a directory it made.
    void writtenInPlace(const std::string& path, uint64_t size, OutputRole role);
    void directoryMade(const std::string& path) { directoriesMade_.push_back(path); }

    // The files that may have been replaced, now final, into the book.
    void feedReplaceable();
    // Where the book is fed from now on; none once it is finished.
    void setBook(BookFeed* book) { book_ = book; }

    // What a later run goes by: every file moved into place and every
    // directory made, by their paths from OUTDIR.
    const std::vector<std::string>& filesWritten() const { return filesWritten_; }
    std::vector<std::string>& filesWritten() { return filesWritten_; }
    const std::vector<std::string>& directoriesMade() const { return directoriesMade_; }
    // The list of files an earlier rescue left in OUTDIR (none in memory).
    std::vector<std::string> earlierRescue() const;
    // The source line of this rescue's list, which tells the next run
    // whether it rescues the same source (source/source_record.h).
    void setSourceRecord(std::string record) { sourceRecord_ = std::move(record); }
    // Replaces the earlier rescue by this one, as its list says, once the
    // run has come to its end; a run cut short keeps both.
    enum class RunEnd { kComplete, kCutShort };
    void replaceEarlierRescue(const std::vector<std::string>& earlier, RunEnd end);

    // In memory: every file, by its path from OUTDIR.
    const std::map<std::string, std::string>& files() const { return files_; }
    std::map<std::string, std::string> takeFiles() { return std::move(files_); }

private:
    bool writesFile(OutputRole role) const;
    void feedBook(PreparedOutput& output);
    bool memoryStreamsDirectory(const std::string& path, OutputDirectory& directory, IoError& failure);

    int root_ = -1;
    Report& report_;
    PageFiles pages_;
    BookFeed* book_;
    std::vector<std::string> filesWritten_;
    std::vector<std::string> directoriesMade_;
    std::string sourceRecord_;
    std::vector<std::string> replaceable_;  // in the order first settled
    std::set<std::string> replaceableSeen_;
    std::map<std::string, std::string> files_;  // in memory
    std::string scratch_;                       // in memory: where compound files' streams pass
    FileDescriptor scratchRoot_;
};

}  // namespace morn::all
