// The one way out of a rescue; see output_sink.h.
#include "output_sink.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "relative_path.h"
#include "source_tree.h"
#include "written_files.h"

namespace morn::all {

namespace {

// Stages a rescue's files, puts them in place, lists and counts them and hands them to the book.
// The role and the sink's form decide, through writesFile and wantsBytes, whether a file is made
// and whether its bytes are kept. prepare, or beginStreamed followed by streamed or finishWhole,
// fills a PreparedOutput; settle then places it and passes it on through feedBook. Staging changes
// no member of the sink, while settling changes the shared lists, map and report without a lock,
// so it has to stay on one thread. feedReplaceable and replaceEarlierRescue belong after the files
// are settled.
bool isPageRole(OutputRole role) {
    return role == OutputRole::kArticlePage || role == OutputRole::kPage || role == OutputRole::kStyleSheet ||
           role == OutputRole::kScript;
}

}  // namespace

// Takes back the staged file, the kept bytes and the ready mark; path, role and size stay as they
// were.
void PreparedOutput::discard() {
    file.discard();
    bytes.clear();
    ready = false;
}

OutputSink::OutputSink(int root, Report& report, PageFiles pages, BookFeed* book)
    : root_(root), report_(report), pages_(pages), book_(book) {}

// root_ keeps its initial -1, which is what inMemory() tests.
OutputSink::OutputSink(Report& report, PageFiles pages, BookFeed* book)
    : report_(report), pages_(pages), book_(book) {}

OutputSink::~OutputSink() {
    if (!scratch_.empty()) {
        // With an error_code remove_all reports a failed removal instead of throwing, and an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
}

bool OutputSink::writesFile(OutputRole role) const { return !isPageRole(role) || writesPages(); }

// On disk without a book no role keeps its bytes. With one, article texts are left out because
// feedBook does not pass them on, and streams because the book reads them from OUTDIR.
bool OutputSink::wantsBytes(OutputRole role) const {
    if (inMemory()) return true;
    return book_ != nullptr && role != OutputRole::kArticleText && role != OutputRole::kStream;
}

bool OutputSink::openDirectory(const std::string& path, OutputRole role, OutputDirectory& directory,
                               IoError& failure) {
    directory.path = path;
    directory.descriptor.reset();
    directory.opened = false;
    // Nothing will be written through this directory, so none is made. It counts as opened while
    // its descriptor stays closed: isOpen() does not promise a usable descriptor.
    if (!writesFile(role) || (inMemory() && role != OutputRole::kStream)) {
        directory.opened = true;
    } else if (inMemory()) {
        directory.opened = memoryStreamsDirectory(path, directory, failure);
    } else {
        directory.descriptor = openSubdirectory(root_, path, failure);
        directory.opened = directory.descriptor.isOpen();
    }
    return directory.opened;
}

// The streams of a compound file are written by the tree export through
// directory descriptors; in memory they pass through a scratch directory
// of this sink's own, made with no name anyone else could have taken.
bool OutputSink::memoryStreamsDirectory(const std::string& path, OutputDirectory& directory,
                                        IoError& failure) {
    // Made for the first stream directory and shared by the later ones, until the destructor
    // removes it.
    if (scratch_.empty()) {
        const char* top = ::getenv("TMPDIR");
        // An unset and an empty TMPDIR both give /tmp. mkdtemp writes the chosen name over the six
        // X in this very string, which then holds the real path.
        std::string pattern = std::string(top != nullptr && *top != '\0' ? top : "/tmp") + "/allmorn-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            failure.set("cannot make a scratch directory in", pattern);
            return false;
        }
        scratch_ = pattern;
        scratchRoot_.reset(::open(scratch_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    directory.descriptor = openSubdirectory(scratchRoot_.get(), path, failure);
    return directory.descriptor.isOpen();
}

// A page that gets no file still comes out ready, with its bytes kept for the book if there is
// one; settle then has only the book to feed. When staging fails, the staged file is discarded and
// ready is not set.
bool OutputSink::prepare(const OutputDirectory& directory, const std::string& name, OutputRole role,
                         std::string bytes, PreparedOutput& output, IoError& failure) {
    output.path = joinPath(directory.path, name);
    output.role = role;
    // Taken before the bytes are moved away below, after which their length can no longer be
    // relied on.
    output.size = bytes.size();
    if (writesFile(role) && !inMemory()) {
        if (!output.file.create(directory.descriptor.get(), name, failure, Staging::kUnnamedWherePossible) ||
            !output.file.write(bytes.data(), bytes.size(), failure) || !output.file.close(failure)) {
            output.file.discard();
            return false;
        }
    }
    output.bytesKept = wantsBytes(role);
    if (output.bytesKept) output.bytes = std::move(bytes);
    output.ready = true;
    return true;
}

// ready is not set here: streamed or finishWhole has to follow before settle. Unlike prepare, this
// does not ask writesFile, so on disk the directory must hold an open descriptor.
bool OutputSink::beginStreamed(const OutputDirectory& directory, const std::string& name, OutputRole role,
                               PreparedOutput& output, IoError& failure) {
    output.path = joinPath(directory.path, name);
    output.role = role;
    output.bytesKept = false;
    output.bytes.clear();
    if (inMemory()) return true;
    return output.file.create(directory.descriptor.get(), name, failure, Staging::kUnnamedWherePossible);
}

bool OutputSink::finishWhole(PreparedOutput& output, std::string bytes, IoError& failure) {
    output.size = bytes.size();
    if (!inMemory() &&
        (!output.file.write(bytes.data(), bytes.size(), failure) || !output.file.close(failure))) {
        output.file.discard();
        return false;
    }
    // When the bytes are not wanted they end with this call, and the book, if any, is sent to the
    // file.
    output.bytesKept = wantsBytes(output.role);
    if (output.bytesKept) output.bytes = std::move(bytes);
    output.ready = true;
    return true;
}

// The bytes went straight to the descriptor, so bytesKept stays false and feedBook has the book
// read the file. `size` is the writer's own count, which settle adds to the report.
void OutputSink::streamed(PreparedOutput& output, uint64_t size) {
    output.file.markWhole();
    output.size = size;
    output.ready = true;
}

// The move comes first: when it fails, nothing has been listed, counted or fed, and the book is
// not sent to a file that is not there.
bool OutputSink::settle(PreparedOutput& output, IoError& failure) {
    if (writesFile(output.role)) {
        if (inMemory()) {
            // A copy, since feedBook may move the bytes into the book's entry. A later file of the
            // same path takes the place of the earlier one.
            files_[output.path] = output.bytes;
        } else if (!output.file.moveIntoPlace(failure)) {
            return false;
        }
        // The report is listed before it is written: the list goes first,
        // and the report last, to say how the rest went.
        if (output.role != OutputRole::kReport) {
            report_.fileWritten(output.size);
            filesWritten_.push_back(output.path);
        }
    }
    feedBook(output);
    output.ready = false;
    return true;
}

void OutputSink::feedBook(PreparedOutput& output) {
    if (book_ == nullptr || output.role == OutputRole::kArticleText) return;
    // Only the path is noted, and once: pictures settled as a, b, a leave a, b here. Their bytes
    // are fetched in feedReplaceable, when the last a is in place.
    if (output.replacement == Replacement::kMayBeReplaced) {
        if (replaceableSeen_.insert(output.path).second) replaceable_.push_back(output.path);
        return;
    }
    if (!output.bytesKept) {
        book_->addFromOutput(output.path, output.role);
        return;
    }
    // The title, bytes and reader's text are moved out, so they cannot be relied on after
    // settling.
    book_->add(BookEntry{output.path, output.role, std::move(output.title), std::move(output.bytes),
                         std::move(output.readerText)});
}

bool OutputSink::deliver(const OutputDirectory& directory, const std::string& name, OutputRole role,
                         std::string bytes, IoError& failure, const std::string& title) {
    // The replacement stays kFinal and the reader's text empty, so a file delivered this way
    // reaches the book at once, with no text for the full-text index.
    PreparedOutput output;
    output.title = title;
    return prepare(directory, name, role, std::move(bytes), output, failure) && settle(output, failure);
}

bool OutputSink::readBack(const OutputDirectory& directory, const std::string& name, uint64_t size,
                          std::string& bytes) const {
    if (inMemory()) {
        auto found = files_.find(joinPath(directory.path, name));
        // A longer file is accepted and cut to `size`; a shorter one is refused.
        if (found == files_.end() || found->second.size() < size) return false;
        bytes.assign(found->second, 0, size);
        return true;
    }
    // As many bytes as were written: a file that holds fewer (changed, or
    // no regular file any more) is not taken.
    FileDescriptor file(
        ::openat(directory.descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int64_t expected = static_cast<int64_t>(size);
    // Resized before the read, so after a failure `bytes` may hold zeros or part of the file and
    // is not to be used.
    bytes.resize(size);
    return file.isOpen() &&
           readFully(file.get(), reinterpret_cast<uint8_t*>(bytes.data()), expected) == expected;
}

// Does settle's work without the move: the file must already be complete, because the book or the
// map may read it straight away.
void OutputSink::writtenInPlace(const std::string& path, uint64_t size, OutputRole role) {
    report_.fileWritten(size);
    filesWritten_.push_back(path);
    if (!inMemory()) {
        if (book_ != nullptr) book_->addFromOutput(path, role);
        return;
    }
    // In memory the file comes out of the scratch directory, where `path`
    // lies as below OUTDIR.
    std::string bytes;
    // For "a/b/c" the parent is "a/b" and the name "c"; without a slash the parent path is empty
    // and the whole path is the name.
    const size_t slash = path.rfind('/');
    FileDescriptor parent =
        openSourceDirectory(scratchRoot_.get(), slash == std::string::npos ? "" : path.substr(0, slash));
    FileDescriptor file =
        openSourceFile(parent.get(), slash == std::string::npos ? path : path.substr(slash + 1));
    bytes.resize(size);
    if (!file.isOpen() || readFully(file.get(), reinterpret_cast<uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(size)) != static_cast<int64_t>(size))
        bytes.clear();
    // The book gets a copy, because the map takes the bytes themselves on the next line.
    if (book_ != nullptr) book_->add(BookEntry{path, role, "", bytes, ""});
    files_[path] = std::move(bytes);
}

// Takes whatever lies at each path now, so it has to run after the last file that may replace
// another. The roles were not noted, and each file is handed over as kPicture. The lists are
// emptied even without a book, so a second call feeds nothing twice.
void OutputSink::feedReplaceable() {
    if (book_ != nullptr) {
        for (const std::string& path : replaceable_) {
            if (!inMemory()) {
                book_->addFromOutput(path, OutputRole::kPicture);
                continue;
            }
            auto found = files_.find(path);
            if (found != files_.end())
                book_->add(BookEntry{path, OutputRole::kPicture, "", found->second, ""});
        }
    }
    replaceable_.clear();
    replaceableSeen_.clear();
}

std::vector<std::string> OutputSink::earlierRescue() const {
    return inMemory() ? std::vector<std::string>() : readWrittenList(root_);
}

void OutputSink::replaceEarlierRescue(const std::vector<std::string>& earlier, RunEnd end) {
    // settle leaves the report out of the list, so its name is added here, before the earlier
    // files are compared with this run's.
    filesWritten_.push_back(kReportName);
    if (inMemory()) return;
    std::vector<std::string> listed;
    // After a run cut short, an earlier file missing from filesWritten_ may simply not have been
    // reached yet, so nothing is removed and both rescues stay listed.
    if (end == RunEnd::kCutShort) {
        listed = bothLists(earlier, filesWritten_);
    } else {
        EarlierFilesRemoved removal =
            removeFilesNoLongerWritten(root_, earlier, filesWritten_, directoriesMade_);
        report_.earlierFilesRemoved = removal.removed;
        for (const std::string& failure : removal.failures)
            report_.failed("cannot remove a file of the earlier rescue", failure);
        // What the removal kept is listed beside this run's files, so that a later run still finds
        // it named.
        listed = bothLists(removal.kept, filesWritten_);
    }
    IoError failure;
    if (!writeWrittenList(root_, listed, failure, sourceRecord_))
        report_.failedToWrite(kWrittenListName, failure);
}

}  // namespace morn::all
