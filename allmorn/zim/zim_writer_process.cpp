// allmorn's ZIM writer, libzim in a process of its own; see
// zim_writer_process.h.
#include "zim_writer_process.h"

#ifdef MORN_HAVE_LIBZIM

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xapian.h>
#include <zim/writer/contentProvider.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "cluster_compression.h"
#include "file_io.h"
#include "png_image.h"
#include "relative_path.h"
#include "source_tree.h"
#include "writer_protocol.h"

namespace morn::all {

namespace {

// How the writer learns that allmorn is gone (prctl's parent-death
// signal): one that nothing else sends it, and none of SIGINT, SIGTERM and
// SIGHUP, which it ignores so that a Ctrl-C reaches it through allmorn.
constexpr int kParentGoneSignal = SIGUSR1;

// How many times the workspace is emptied before it is given up: libzim's
// threads may make a file in it between a listing and its removal.
constexpr int kRemovalRounds = 100;

constexpr char kWorkspacePattern[] = ".allmorn-zim-XXXXXX";
static_assert(sizeof kWorkspacePattern <= sizeof ZimWorkspace::name);

// What the parent-death handler works on, set before it is installed.
ZimWorkspace workspaceToRemove;
pid_t parentProcess = 0;
// Set by whichever comes first of the handler and the writer's own end.
std::atomic<bool> leaving{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// An entry as the getdents64 system call gives it.
struct DirectoryEntry64 {
    uint64_t inode;
    int64_t next;
    unsigned short length;
    unsigned char type;
    char name[];
};

// Removes the files in `directory` and, when `withSubdirectories`, the
// directories in it with the files they hold, as Xapian makes them; links
// are removed, never followed. Async-signal-safe: the system's getdents64
// rather than readdir, which allocates.
void removeEntries(int directory, bool withSubdirectories) {
    alignas(DirectoryEntry64) char listing[4096];
    if (::lseek(directory, 0, SEEK_SET) != 0) return;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, directory, listing, sizeof listing);
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry64*>(listing + at);
            at += entry->length;
            const char* name = entry->name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (::unlinkat(directory, name, 0) == 0 || errno != EISDIR || !withSubdirectories) continue;
            const int inner = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeEntries(inner, false);
                ::close(inner);
            }
            ::unlinkat(directory, name, AT_REMOVEDIR);
        }
    }
}

// Ends the writer, and the workspace with it. The parent-death handler
// and the writer's own end may come at once, on two threads: the first
// removes the workspace and ends the process, and the other waits for
// that, as its _exit would cut the removal short. The signal is blocked
// first, so that it cannot break into the removal on this thread.
[[noreturn]] void removeWorkspaceAndEnd(int status) {
    sigset_t parentGone;
    ::sigemptyset(&parentGone);
    ::sigaddset(&parentGone, kParentGoneSignal);
    ::pthread_sigmask(SIG_BLOCK, &parentGone, nullptr);
    if (leaving.exchange(true)) {
        for (;;) ::pause();
    }
    removeZimWorkspace(workspaceToRemove);
    ::_exit(status);
}

// allmorn is gone, killed or ended without stopping the writer: the book
// is given up. Why this is safe in a handler and leaves nothing: it calls
// only async-signal-safe functions (getppid, pthread_sigmask, fstat,
// fstatat, lseek, the getdents64 system call, openat, unlinkat, close,
// pause, _exit) on data set before it was installed, and allocates
// nothing. libzim's threads may go on writing meanwhile, so the workspace
// is emptied in rounds until the directory itself is removed, and nothing
// can be made in a directory that is removed. The book reaches FILE only
// by allmorn's own rename, once the writer has said it is done, so a
// writer whose allmorn is gone has nobody to move it and removes it here.
// The signal sent by anyone else while allmorn lives changes nothing.
void onParentGone(int) {
    if (::getppid() == parentProcess) return;
    removeWorkspaceAndEnd(1);
}

// Makes the writer end with allmorn: the handler first, so that the signal
// never finds the writer without it, then the signal asked for, then a
// look at whether allmorn has gone already, before it could be asked. The
// kernel sends it when the thread that forked the writer ends, which is
// allmorn's main thread, ending only with allmorn.
void endWithParent(const ZimWorkspace& workspace, pid_t parent) {
    workspaceToRemove = workspace;
    parentProcess = parent;
    struct sigaction action {};
    action.sa_handler = onParentGone;
    ::sigfillset(&action.sa_mask);
    ::sigaction(kParentGoneSignal, &action, nullptr);
    sigset_t parentGone;
    ::sigemptyset(&parentGone);
    ::sigaddset(&parentGone, kParentGoneSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &parentGone, nullptr);
    ::prctl(PR_SET_PDEATHSIG, kParentGoneSignal);
    if (::getppid() != parent) removeWorkspaceAndEnd(1);
}

// How many articles Xapian indexes between two writes of its postings to
// disk. Xapian's own 10,000 holds a whole disc's postings in memory (over
// 200 MB for the encyclopaedia's 4,000 articles); with 250 the writer
// stays near 40 MB whatever the disc, and takes less time too, as Xapian
// merges small batches into the index faster than one large one.
constexpr const char* kXapianFlushThreshold = "250";

// Files up to this size are read whole when added; a larger one (a big
// stream of a compound file) is read in pieces when libzim takes it.
constexpr size_t kReadWholeUpTo = 8u << 20;
constexpr size_t kPieceSize = 1u << 20;

// What is left of libzim's work on one entry, for allmorn's progress line:
// its content to be taken (compressed, or written as it is) and, for an
// article, its text to be indexed. The entry counts as taken once both are
// done, on whichever of libzim's threads does the last; each part counts
// once however often libzim asks for it.
class EntryWork {
public:
    EntryWork(std::atomic<uint64_t>* taken, bool indexed) : taken_(taken), partsLeft_(indexed ? 2 : 1) {}
    void contentTaken() {
        if (!contentTaken_.exchange(true, std::memory_order_relaxed)) partDone();
    }
    void textIndexed() {
        if (!textIndexed_.exchange(true, std::memory_order_relaxed)) partDone();
    }

private:
    void partDone() {
        if (partsLeft_.fetch_sub(1, std::memory_order_relaxed) == 1 && taken_ != nullptr)
            taken_->fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<uint64_t>* taken_;
    std::atomic<int> partsLeft_;
    std::atomic<bool> contentTaken_{false};
    std::atomic<bool> textIndexed_{false};
};

// What the full-text index gets of an article: the text a reader sees.
class ReaderText : public zim::writer::IndexData {
public:
    ReaderText(std::string title, std::string text, std::shared_ptr<EntryWork> work)
        : title_(std::move(title)), text_(std::move(text)), work_(std::move(work)) {}
    bool hasIndexData() const override { return true; }
    std::string getTitle() const override { return title_; }
    // Asked for by the worker that indexes the article.
    std::string getContent() const override {
        work_->textIndexed();
        return text_;
    }
    std::string getKeywords() const override { return {}; }
    // Japanese has no spaces to count: a word is taken as three bytes,
    // one character of it.
    uint32_t getWordCount() const override { return static_cast<uint32_t>(text_.size() / 3); }
    GeoPosition getGeoPosition() const override { return {false, 0, 0}; }

private:
    std::string title_;
    std::string text_;
    std::shared_ptr<EntryWork> work_;
};

// Bytes held in memory, handed to libzim whole at the first feed, when it
// compresses or writes the entry's cluster.
class TakenStringProvider : public zim::writer::SharedStringProvider {
public:
    TakenStringProvider(std::shared_ptr<const std::string> bytes, std::shared_ptr<EntryWork> work)
        : SharedStringProvider(std::move(bytes)), work_(std::move(work)) {
        if (getSize() == 0) work_->contentTaken();  // nothing that libzim need feed
    }
    zim::Blob feed() override {
        zim::Blob blob = SharedStringProvider::feed();
        if (blob.size() > 0) work_->contentTaken();
        return blob;
    }

private:
    std::shared_ptr<EntryWork> work_;
};

// An entry whose bytes are held in memory: a page, the style sheet, a
// small file of the output directory.
class BytesItem : public zim::writer::Item {
public:
    BytesItem(std::string path, std::string title, std::string mimeType, std::string bytes, ZimEntry entry,
              std::string readerText, std::atomic<uint64_t>* taken)
        : path_(std::move(path)),
          title_(std::move(title)),
          mimeType_(std::move(mimeType)),
          bytes_(std::make_shared<const std::string>(std::move(bytes))),
          entry_(entry),
          readerText_(std::move(readerText)),
          work_(std::make_shared<EntryWork>(taken, entry == ZimEntry::kArticle)) {}

    std::string getPath() const override { return path_; }
    std::string getTitle() const override { return title_; }
    std::string getMimeType() const override { return mimeType_; }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override {
        return std::make_unique<TakenStringProvider>(bytes_, work_);
    }
    // Only articles are searched: the index and picture pages would match
    // every word of every title they list.
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override {
        if (entry_ != ZimEntry::kArticle) return nullptr;
        return std::make_shared<ReaderText>(title_, readerText_, work_);
    }
    // No page is a front article: an article's suggestion is, once for
    // the article (zim_output.h).
    zim::writer::Hints getHints() const override { return {{zim::writer::FRONT_ARTICLE, 0}}; }

private:
    std::string path_;
    std::string title_;
    std::string mimeType_;
    std::shared_ptr<const std::string> bytes_;
    ZimEntry entry_;
    std::string readerText_;
    std::shared_ptr<EntryWork> work_;
};

// A large file, read in pieces by position from a descriptor held open
// until libzim is done with it.
class OpenFileProvider : public zim::writer::ContentProvider {
public:
    OpenFileProvider(std::shared_ptr<FileDescriptor> file, uint64_t size, std::shared_ptr<EntryWork> work)
        : file_(std::move(file)), size_(size), work_(std::move(work)) {}
    zim::size_type getSize() const override { return size_; }
    zim::Blob feed() override {
        const uint64_t left = size_ - offset_;
        if (left == 0) return zim::Blob();
        piece_.resize(static_cast<size_t>(std::min<uint64_t>(left, kPieceSize)));
        const int64_t got = readFullyAt(file_->get(), offset_, reinterpret_cast<uint8_t*>(piece_.data()),
                                        static_cast<int64_t>(piece_.size()));
        // A file that shrank under us is a failure of the whole ZIM, as
        // libzim takes an exception from here.
        if (got != static_cast<int64_t>(piece_.size()))
            throw std::runtime_error("a file changed while it was read");
        offset_ += piece_.size();
        if (offset_ == size_) work_->contentTaken();
        return zim::Blob(piece_.data(), piece_.size());
    }

private:
    std::shared_ptr<FileDescriptor> file_;
    uint64_t size_;
    uint64_t offset_ = 0;
    std::string piece_;
    std::shared_ptr<EntryWork> work_;
};

class OpenFileItem : public zim::writer::Item {
public:
    OpenFileItem(std::string path, std::string mimeType, std::shared_ptr<FileDescriptor> file, uint64_t size,
                 std::atomic<uint64_t>* taken)
        : path_(std::move(path)),
          mimeType_(std::move(mimeType)),
          file_(std::move(file)),
          size_(size),
          work_(std::make_shared<EntryWork>(taken, false)) {}
    std::string getPath() const override { return path_; }
    std::string getTitle() const override { return {}; }
    std::string getMimeType() const override { return mimeType_; }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override {
        return std::make_unique<OpenFileProvider>(file_, size_, work_);
    }
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override { return nullptr; }
    zim::writer::Hints getHints() const override { return {{zim::writer::FRONT_ARTICLE, 0}}; }

private:
    std::string path_;
    std::string mimeType_;
    std::shared_ptr<FileDescriptor> file_;
    uint64_t size_;
    std::shared_ptr<EntryWork> work_;
};

// Opens `path` below `root` for reading as the scan opens the disc's
// files, following no link: only what the run wrote goes into the file.
FileDescriptor openBelow(int root, const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return openSourceFile(root, path);
    return openSourceFile(openSourceDirectory(root, path.substr(0, slash)).get(), path.substr(slash + 1));
}

// The fields of `message` as a message of its kind; a message that does
// not fit its kind fails the writer.
template <typename Contents>
Contents contentsOf(Message&& message) {
    std::optional<Contents> contents = Contents::decode(std::move(message));
    if (!contents) throw std::runtime_error("a message that does not fit its kind");
    return std::move(*contents);
}

}  // namespace

bool makeZimWorkspace(const std::string& path, ZimWorkspace& workspace, IoError& error) {
    const std::string directory = directoryOf(path);
    workspace.besideFile = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (workspace.besideFile < 0) return error.set("cannot write ZIM", path);
    std::string made = directory + "/" + kWorkspacePattern;
    if (::mkdtemp(made.data()) == nullptr) {
        error.set("cannot write ZIM", path);
        closeZimWorkspace(workspace);
        return false;
    }
    made.copy(workspace.name, sizeof kWorkspacePattern - 1, made.size() - (sizeof kWorkspacePattern - 1));
    workspace.directory =
        ::openat(workspace.besideFile, workspace.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (workspace.directory < 0) {
        error.set("cannot write ZIM", path);
        closeZimWorkspace(workspace);
        return false;
    }
    return true;
}

std::string workspaceBookPath(const std::string& path, const ZimWorkspace& workspace) {
    const std::string throughDescriptor = "/proc/self/fd/" + std::to_string(workspace.directory);
    struct stat shown;
    struct stat held;
    if (::stat(throughDescriptor.c_str(), &shown) == 0 && ::fstat(workspace.directory, &held) == 0 &&
        sameFile(shown, held))
        return throughDescriptor + "/" + kWorkspaceBookName;
    return directoryOf(path) + "/" + workspace.name + "/" + kWorkspaceBookName;
}

void removeZimWorkspace(const ZimWorkspace& workspace) {
    if (workspace.besideFile < 0 || workspace.directory < 0) return;
    for (int round = 0; round < kRemovalRounds; ++round) {
        // A directory removed has no link left; its name may be another's
        // by now, and so is anything else that stands under it.
        struct stat held;
        struct stat named;
        if (::fstat(workspace.directory, &held) != 0 || held.st_nlink == 0) return;
        if (::fstatat(workspace.besideFile, workspace.name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(named, held))
            return;
        removeEntries(workspace.directory, true);
        if (::unlinkat(workspace.besideFile, workspace.name, AT_REMOVEDIR) == 0 ||
            (errno != ENOTEMPTY && errno != EEXIST))
            return;
    }
}

void closeZimWorkspace(ZimWorkspace& workspace) {
    for (int* descriptor : {&workspace.directory, &workspace.besideFile}) {
        if (*descriptor >= 0) ::close(*descriptor);
        *descriptor = -1;
    }
}

[[noreturn]] void runZimWriter(int socket, const ZimSettings& settings, const ZimWorkspace& workspace,
                               pid_t parent, std::atomic<uint64_t>* taken) {
    endWithParent(workspace, parent);
    // The rescue decides when the writer stops; a Ctrl-C on the terminal
    // reaches it through allmorn.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, SIG_IGN);
    // libzim tells its progress on standard output, which is allmorn's.
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) ::dup2(nowhere, STDOUT_FILENO);
    auto reply = [socket](const std::string& message) {
        size_t sent = 0;
        while (sent < message.size()) {
            const ssize_t put = ::send(socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            sent += static_cast<size_t>(put);
        }
    };
    auto failure = [&](const std::string& reason) {
        reply(FailedMessage{reason}.encode());
        removeWorkspaceAndEnd(1);
    };
    // Xapian reads this once, when it first cuts text into terms.
    ::setenv("XAPIAN_CJK_NGRAM", "1", 1);
    // Xapian's postings go to disk every so many articles, so that the
    // writer's memory is bounded by this and not by the disc; read when
    // the index is opened. Set here, in this process alone.
    ::setenv("XAPIAN_FLUSH_THRESHOLD", kXapianFlushThreshold, 1);
    // libzim's clusters at the level asked for (cluster_compression.h).
    setClusterLevel(settings.clusterLevel);
    std::string reason;
    try {
        zim::writer::Creator creator;
        creator.configIndexing(true, "jpn")
            .configNbWorkers(static_cast<unsigned>(settings.threads < 1 ? 1 : settings.threads))
            .configVerbose(false);
        creator.startZimCreation(workspaceBookPath(settings.path, workspace));
        reply(DoneMessage{}.encode());
        Message message;
        while (readMessage(socket, message)) {
            switch (message.kind) {
                case MessageKind::kPage: {
                    PageMessage page = contentsOf<PageMessage>(std::move(message));
                    creator.addItem(std::make_shared<BytesItem>(std::move(page.path), std::move(page.title),
                                                                "text/html", std::move(page.html), page.entry,
                                                                std::move(page.readerText), taken));
                    break;
                }
                case MessageKind::kSuggestion: {
                    const SuggestionMessage suggestion = contentsOf<SuggestionMessage>(std::move(message));
                    creator.addRedirection(suggestion.path, suggestion.title, suggestion.target,
                                           {{zim::writer::FRONT_ARTICLE, 1}});
                    // A redirect has no content: libzim is done with it.
                    if (taken != nullptr) taken->fetch_add(1, std::memory_order_relaxed);
                    break;
                }
                case MessageKind::kBytes: {
                    BytesMessage bytes = contentsOf<BytesMessage>(std::move(message));
                    creator.addItem(
                        std::make_shared<BytesItem>(std::move(bytes.path), "", std::move(bytes.mimeType),
                                                    std::move(bytes.bytes), ZimEntry::kOther, "", taken));
                    break;
                }
                case MessageKind::kFile: {
                    const FileMessage added = contentsOf<FileMessage>(std::move(message));
                    const std::string& path = added.path;
                    auto file = std::make_shared<FileDescriptor>(openBelow(settings.root, path));
                    struct stat status;
                    if (!file->isOpen() || ::fstat(file->get(), &status) != 0)
                        failure(path + " cannot be read back");
                    const uint64_t size = static_cast<uint64_t>(status.st_size);
                    if (size > kReadWholeUpTo) {
                        creator.addItem(
                            std::make_shared<OpenFileItem>(path, added.mimeType, file, size, taken));
                        break;
                    }
                    std::string bytes(static_cast<size_t>(size), '\0');
                    if (readFullyAt(file->get(), 0, reinterpret_cast<uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(size)) != static_cast<int64_t>(size))
                        failure(path + " cannot be read back");
                    creator.addItem(std::make_shared<BytesItem>(path, "", added.mimeType, std::move(bytes),
                                                                ZimEntry::kOther, "", taken));
                    break;
                }
                case MessageKind::kFinish: {
                    const FinishMessage finish = contentsOf<FinishMessage>(std::move(message));
                    for (const auto& [name, value] : finish.metadata) creator.addMetadata(name, value);
                    creator.addMetadata("Language", "jpn");
                    // What a Kiwix library offers of the book: its full-text search.
                    creator.addMetadata("Tags", "_ftindex:yes;_pictures:yes;_videos:no;_details:yes");
                    creator.addIllustration(kZimIllustrationSide, zimIllustration());
                    creator.setMainPath(finish.mainPath);
                    creator.finishZimCreation();
                    reply(DoneMessage{}.encode());
                    // allmorn moves the book into place, then closes the
                    // socket; what is left in the workspace then goes.
                    while (readMessage(socket, message)) {
                    }
                    removeWorkspaceAndEnd(0);
                }
                default:
                    failure("a message of an unknown kind");
            }
        }
        // The rescue ended before the file did: the book is given up.
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (const Xapian::Error& error) {
        // Xapian's own, from the indexes (a full disk among them).
        reason = error.get_description();
    } catch (...) {
        reason = "libzim failed";
    }
    if (!reason.empty()) failure(reason);
    removeWorkspaceAndEnd(0);
}

}  // namespace morn::all

#endif  // MORN_HAVE_LIBZIM
