// Directories and staged files of an output tree; see output_tree.h.
#include "output_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace morn {

namespace {

// A few tries are plenty: the names carry the process id and a count, and
// a clash needs a leftover of that very name in the directory.
constexpr int kTemporaryNameTries = 100;

std::atomic<uint64_t> temporaryCounter{0};

std::string& programName() {
    static std::string name = "morn";
    return name;
}

std::string temporaryPrefixFor(std::string_view program) {
    std::string prefix = ".";
    prefix += program;
    prefix += '-';
    prefix += std::to_string(::getpid());
    prefix += '-';
    return prefix;
}

// ".PROGRAM-PID-", made once rather than for every file: an export of many
// small streams spends its time in system calls.
std::string& temporaryPrefix() {
    static std::string prefix = temporaryPrefixFor("morn");
    return prefix;
}

std::string nextTemporaryName() { return temporaryPrefix() + std::to_string(temporaryCounter++) + ".tmp"; }

// Files with no name open now; see kMostUnnamedFiles.
std::atomic<int> unnamedFilesOpen{0};

// Gives the open file with no name `descriptor` the name `name` in
// `directory`. Through /proc, which needs no privilege, where linkat's
// AT_EMPTY_PATH would.
bool linkUnnamedFile(int descriptor, int directory, const std::string& name) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    return ::linkat(AT_FDCWD, path, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The temporary names of the files being staged, where a signal handler can
// read them: a slot holds the directory's descriptor once its name is
// whole. Claimed without a lock, so that the handler never waits on one.
// More files than slots at once (none of the programs stages as many) are
// written all the same; an interruption may then leave them to a later run.
constexpr int kFreeSlot = -1;
constexpr int kSlotBeingFilled = -2;
constexpr size_t kInterruptSlots = 4096;
constexpr size_t kLongestTemporaryName = 63;

struct InterruptSlot {
    std::atomic<int> directory{kFreeSlot};
    char name[kLongestTemporaryName + 1];
};

InterruptSlot interruptSlots[kInterruptSlots];
std::atomic<size_t> nextInterruptSlot{0};
// Set by the handler before it removes anything: a file created after it
// looked is removed by its own creator.
std::atomic<bool> interrupted{false};

int claimInterruptSlot(int directory, const std::string& name) {
    if (name.size() > kLongestTemporaryName) return -1;
    const size_t start = nextInterruptSlot.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < kInterruptSlots; i++) {
        const size_t index = (start + i) % kInterruptSlots;
        int expected = kFreeSlot;
        if (!interruptSlots[index].directory.compare_exchange_strong(expected, kSlotBeingFilled)) continue;
        std::memcpy(interruptSlots[index].name, name.c_str(), name.size() + 1);
        interruptSlots[index].directory.store(directory);
        return static_cast<int>(index);
    }
    return -1;
}

void releaseInterruptSlot(int slot) {
    if (slot >= 0) interruptSlots[slot].directory.store(kFreeSlot);
}

// The signal a program that stops cleanly was asked to stop by; 0 while
// none came.
std::atomic<int> stopSignal{0};

void removeTemporariesAndEnd(int signalNumber) {
    interrupted.store(true);
    for (InterruptSlot& slot : interruptSlots) {
        const int directory = slot.directory.load();
        if (directory >= 0) ::unlinkat(directory, slot.name, 0);
    }
    // Blocked while the handler runs; delivered, and fatal, once it returns.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The digits of `text` from `at` up to `stop`, at least one; false when
// there are none or anything else stands there.
bool digitsUpTo(std::string_view text, size_t at, char stop, size_t& end, uint64_t& value) {
    value = 0;
    end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(text[end] - '0');
        end++;
    }
    return end > at && end < text.size() && text[end] == stop;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "-PID-N.tmp" from `at` on, the extension in any case: the process id.
bool parseTemporaryTail(std::string_view name, size_t at, uint64_t& processId) {
    size_t end;
    uint64_t count;
    if (at >= name.size() || name[at] != '-' || !digitsUpTo(name, at + 1, '-', end, processId)) return false;
    if (!digitsUpTo(name, end + 1, '.', end, count)) return false;
    return equalIgnoringCase(name.substr(end), ".tmp");
}

bool processIsGone(uint64_t processId) {
    if (processId == 0 || processId > INT32_MAX) return true;
    return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

bool isSymbolicLink(int directory, const std::string& name) {
    struct stat status;
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The files being staged, for makeRoom(): a file's old one may be removed
// by whichever thread finds the disk full.
std::mutex inFlightLock;
std::unordered_set<StagedFile::InFlight*> inFlight;
// Counts the times a file of this process gave space back: an old file
// removed or replaced, a temporary removed.
std::atomic<uint64_t> spaceReturns{0};

// The files being moved into place: out of makeRoom()'s sight, and each
// about to give back its old file's space, if it still had one, as its
// rename replaces it.
std::atomic<int> movesUnderway{0};

struct MoveUnderway {
    MoveUnderway() { movesUnderway++; }
    ~MoveUnderway() { movesUnderway--; }
    MoveUnderway(const MoveUnderway&) = delete;
    MoveUnderway& operator=(const MoveUnderway&) = delete;
};

// How long makeRoom() waits for those moves, in steps of a millisecond: they
// take microseconds, but a thread may wait its turn for the processor.
constexpr int kMoveWaits = 1000;

int openDirectoryEntry(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

}  // namespace

void setStagingProgramName(std::string_view program) {
    programName() = program;
    temporaryPrefix() = temporaryPrefixFor(program);
}

bool isTemporaryName(std::string_view name) {
    if (name.empty() || name[0] != '.') return false;
    size_t letters = 1;
    while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters]))) letters++;
    uint64_t processId;
    return letters > 1 && parseTemporaryTail(name, letters, processId);
}

namespace {

// The first signal only asks; the next one is handled the outright way.
void askToStop(int signalNumber) {
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, signalNumber)) removeTemporariesAndEnd(signalNumber);
}

void handleInterruptsWith(void (*handler)(int)) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal the user had ignored (nohup, a background job) stays so.
        if (::sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

void removeTemporariesOnInterrupt() { handleInterruptsWith(removeTemporariesAndEnd); }

void stopCleanlyOnInterrupt() { handleInterruptsWith(askToStop); }

int interruptionSignal() { return stopSignal.load(); }

void endAsInterrupted() {
    const int signalNumber = stopSignal.load();
    if (signalNumber == 0) return;
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeStaleTemporaries(int directory) {
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    const std::string& program = programName();
    const uint64_t ownProcess = static_cast<uint64_t>(::getpid());
    while (const struct dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        uint64_t processId;
        if (name.size() <= program.size() + 1 || name[0] != '.' ||
            name.compare(1, program.size(), program) != 0 ||
            !parseTemporaryTail(name, program.size() + 1, processId) ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        if (processId == ownProcess || !processIsGone(processId)) continue;
        struct stat status;
        if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(directory, entry->d_name, 0);
    }
    ::closedir(entries);
}

bool makeDirectoriesAlong(const std::string& path, IoError& error) {
    std::string prefix;
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        prefix.assign(path, 0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return error.set("cannot create directory", prefix);
    }
    return true;
}

FileDescriptor openOutputRoot(const std::string& path, IoError& error) {
    if (!makeDirectoriesAlong(path, error)) return FileDescriptor();
    FileDescriptor directory(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) error.set("cannot open directory", path);
    return directory;
}

FileDescriptor openDirectoryIn(int parent, const std::string& name, IoError& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool made = ::mkdirat(parent, name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            error.set("cannot create directory", name);
            return FileDescriptor();
        }
        FileDescriptor directory(openDirectoryEntry(parent, name));
        if (directory.isOpen()) {
            // A directory made just now holds nothing to clean.
            if (!made) removeStaleTemporaries(directory.get());
            return directory;
        }
        const int openError = errno;
        if (attempt == 0 && isSymbolicLink(parent, name)) {
            if (::unlinkat(parent, name.c_str(), 0) == 0) continue;
        } else {
            // O_NOFOLLOW's ELOOP means a link, and that one was just removed.
            errno = openError == ELOOP ? ENOTDIR : openError;
        }
        error.set("cannot open directory", name);
        return FileDescriptor();
    }
    return FileDescriptor();
}

FileDescriptor openSubdirectory(int parent, std::string_view relativePath, IoError& error) {
    FileDescriptor current(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        error.set("cannot open directory");
        return current;
    }
    size_t start = 0;
    while (start < relativePath.size()) {
        size_t slash = relativePath.find('/', start);
        if (slash == std::string_view::npos) slash = relativePath.size();
        std::string name(relativePath.substr(start, slash - start));
        start = slash + 1;
        if (name.empty()) continue;
        current = openDirectoryIn(current.get(), name, error);
        if (!current.isOpen()) return current;
    }
    return current;
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : directory_(other.directory_),
      descriptor_(std::move(other.descriptor_)),
      temporaryName_(std::move(other.temporaryName_)),
      finalName_(std::move(other.finalName_)),
      interruptSlot_(other.interruptSlot_),
      flight_(std::move(other.flight_)),
      spaceReturnsSeen_(other.spaceReturnsSeen_),
      whole_(other.whole_),
      unnamed_(other.unnamed_) {
    other.temporaryName_.clear();
    other.interruptSlot_ = -1;
    other.unnamed_ = false;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        directory_ = other.directory_;
        descriptor_ = std::move(other.descriptor_);
        temporaryName_ = std::move(other.temporaryName_);
        finalName_ = std::move(other.finalName_);
        interruptSlot_ = other.interruptSlot_;
        flight_ = std::move(other.flight_);
        spaceReturnsSeen_ = other.spaceReturnsSeen_;
        whole_ = other.whole_;
        unnamed_ = other.unnamed_;
        other.temporaryName_.clear();
        other.interruptSlot_ = -1;
        other.unnamed_ = false;
    }
    return *this;
}

bool StagedFile::create(int directory, std::string finalName, IoError& error, Staging staging) {
    discard();
    directory_ = directory;
    finalName_ = std::move(finalName);
    whole_ = false;
    if (staging == Staging::kUnnamedWherePossible && createUnnamed(directory)) return true;
    const bool made = takeTemporaryName([this](const std::string& name) {
        descriptor_.reset(
            ::openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return descriptor_.isOpen();
    });
    if (made) {
        enterFlight();
        return true;
    }
    const bool allTaken = errno == EEXIST;
    error.set("cannot create", finalName_);
    if (allTaken) error.explanation = "every temporary name tried is taken";
    return false;
}

template <typename Make>
bool StagedFile::takeTemporaryName(Make make) {
    for (int attempt = 0; attempt < kTemporaryNameTries; attempt++) {
        std::string name = nextTemporaryName();
        // Known to the handler before the file has the name, so that it is
        // never there unknown.
        interruptSlot_ = claimInterruptSlot(directory_, name);
        if (make(name)) {
            temporaryName_ = std::move(name);
            if (interrupted.load()) {
                // The handler may have looked before the file was there;
                // the program is ending, and this thread waits for it.
                discard();
                for (;;) ::pause();
            }
            return true;
        }
        const int makeError = errno;
        releaseInterruptSlot(interruptSlot_);
        interruptSlot_ = -1;
        errno = makeError;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Whatever fails here (no O_TMPFILE on the file system, no /proc, a
// descriptor too many) fails again, and is told, when the file is made
// under a temporary name instead.
bool StagedFile::createUnnamed(int directory) {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return false;
    if (unnamedFilesOpen.fetch_add(1) >= kMostUnnamedFiles) {
        unnamedFilesOpen--;
        return false;
    }
    descriptor_.reset(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!descriptor_.isOpen()) {
        unnamedFilesOpen--;
        return false;
    }
    unnamed_ = true;
    enterFlight();
    return true;
}

void StagedFile::enterFlight() {
    spaceReturnsSeen_ = spaceReturns.load();
    flight_ = std::make_unique<InFlight>();
    flight_->directory = directory_;
    flight_->finalName = finalName_;
    std::lock_guard<std::mutex> hold(inFlightLock);
    inFlight.insert(flight_.get());
}

int StagedFile::takeDescriptor() {
    if (!unnamed_) return descriptor_.release();
    return ::fcntl(descriptor_.get(), F_DUPFD_CLOEXEC, 0);
}

bool StagedFile::write(const void* bytes, size_t count, IoError& error) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = ::write(descriptor_.get(), next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            if (IoError{errno}.isFullDisk() && makeRoom()) continue;
            return error.set("cannot write", finalName_);
        }
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedFile::makeRoom() {
    const int savedErrno = errno;
    bool freed = false;
    std::unique_lock<std::mutex> hold(inFlightLock);
    for (InFlight* entry : inFlight) {
        InFlight& file = *entry;
        if (file.roomMade.exchange(true)) continue;
        struct stat status;
        if (::fstatat(file.directory, file.finalName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_size > 0 &&
            ::unlinkat(file.directory, file.finalName.c_str(), 0) == 0) {
            freed = true;
            spaceReturns++;
        }
    }
    // Space another file gave back after this one's write failed may
    // still be there.
    const uint64_t returns = spaceReturns.load();
    if (returns != spaceReturnsSeen_) freed = true;
    spaceReturnsSeen_ = returns;
    hold.unlock();
    // With every old file gone, the space may still be on its way: a file
    // being moved into place over its old one has left this set already and
    // gives that space back only once renamed. Seen with threads on a disk
    // that just fits: another thread's write met the full disk in between.
    for (int wait = 0; !freed && wait < kMoveWaits && movesUnderway.load() > 0; ++wait) {
        ::usleep(1000);
        const uint64_t now = spaceReturns.load();
        if (now != spaceReturnsSeen_) {
            freed = true;
            spaceReturnsSeen_ = now;
        }
    }
    errno = savedErrno;
    return freed;
}

bool StagedFile::close(IoError& error) {
    if (unnamed_) {
        whole_ = true;
        return true;
    }
    if (!descriptor_.isOpen()) return true;
    // Closed here rather than by the destructor, because only close reports
    // the write errors that show when the data leaves.
    if (::close(descriptor_.release()) != 0) return error.set("cannot write", finalName_);
    whole_ = true;
    return true;
}

bool StagedFile::moveIntoPlace(IoError& error) {
    // Renamed over the old file rather than after removing it, so that the
    // name never stands empty; a directory there makes the rename fail with
    // EISDIR and stays.
    const MoveUnderway underway;
    if (unnamed_) {
        leaveFlight();
        if (linkUnnamedFile(descriptor_.get(), directory_, finalName_)) {
            dropUnnamed();
            // Its data may meet an error only now: the name goes again.
            if (::close(descriptor_.release()) != 0) {
                error.set("cannot write", finalName_);
                ::unlinkat(directory_, finalName_.c_str(), 0);
                release();
                return false;
            }
            release();
            return true;
        }
        // A name that is taken is replaced as below, from a temporary name;
        // the file is then staged as one made under it.
        if (errno != EEXIST || !takeTemporaryName([this](const std::string& name) {
                return linkUnnamedFile(descriptor_.get(), directory_, name);
            })) {
            error.set("cannot write", finalName_);
            discard();
            return false;
        }
        dropUnnamed();
    }
    if (!close(error)) {
        discard();
        return false;
    }
    leaveFlight();
    if (::renameat(directory_, temporaryName_.c_str(), directory_, finalName_.c_str()) != 0) {
        error.set("cannot write", finalName_);
        discard();
        return false;
    }
    temporaryName_.clear();
    spaceReturns++;
    release();
    return true;
}

void StagedFile::dropUnnamed() {
    if (!unnamed_) return;
    unnamed_ = false;
    unnamedFilesOpen--;
}

void StagedFile::discard() {
    const int savedErrno = errno;
    if (unnamed_) {
        // As below: a whole file that made room takes its name.
        if (leaveFlight() && whole_) linkUnnamedFile(descriptor_.get(), directory_, finalName_);
        dropUnnamed();
        spaceReturns++;
    }
    descriptor_.reset();
    const bool roomMade = leaveFlight();
    if (!temporaryName_.empty() &&
        !(roomMade && whole_ &&
          ::renameat(directory_, temporaryName_.c_str(), directory_, finalName_.c_str()) == 0))
        ::unlinkat(directory_, temporaryName_.c_str(), 0);
    if (!temporaryName_.empty()) spaceReturns++;
    temporaryName_.clear();
    release();
    errno = savedErrno;
}

void StagedFile::release() {
    releaseInterruptSlot(interruptSlot_);
    interruptSlot_ = -1;
    leaveFlight();
}

bool StagedFile::leaveFlight() {
    if (flight_ == nullptr) return false;
    {
        // Once out of the set, no makeRoom() can be removing this name: the
        // new file may go there.
        std::lock_guard<std::mutex> hold(inFlightLock);
        inFlight.erase(flight_.get());
    }
    const bool roomMade = flight_->roomMade.load();
    flight_.reset();
    return roomMade;
}

bool writeWholeFile(int directory, const std::string& name, std::string_view bytes, IoError& error,
                    Staging staging) {
    StagedFile file;
    return file.create(directory, name, error, staging) && file.write(bytes.data(), bytes.size(), error) &&
           file.moveIntoPlace(error);
}

bool writeEmptyFile(int directory, const std::string& name, IoError& error) {
    const int file =
        ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file >= 0) {
        if (::close(file) == 0) return true;
        return error.set("cannot write", name);
    }
    // O_EXCL refuses a link too, without following it: only a plain empty
    // file with no other name is as good as a new one.
    struct stat status;
    if (errno == EEXIST && ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_size == 0 && status.st_nlink == 1)
        return true;
    return writeWholeFile(directory, name, {}, error);
}

}  // namespace morn
