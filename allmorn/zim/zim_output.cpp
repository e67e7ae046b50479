// The rescue as one ZIM file, allmorn's side of it: the writer process
// begun, fed and waited for; see zim_output.h. The writer itself is in
// zim_writer_process.cpp, the messages between the two in writer_protocol.h.
#include "zim_output.h"

#ifdef MORN_HAVE_LIBZIM

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_set>

#include "relative_path.h"
#include "writer_protocol.h"
#include "zim_writer_process.h"

namespace morn::all {

namespace {

// How long a writer that takes nothing in, on a disk with no room left,
// is given before it is taken for stuck: libzim 8.1 waits for ever once
// its cluster writer has failed.
constexpr int kStuckSeconds = 10;
// Below this many bytes free, the disk counts as full.
constexpr uint64_t kFullDiskBytes = 1u << 20;

uint64_t freeBytesBeside(const std::string& path) {
    struct statvfs status;
    if (::statvfs(directoryOf(path).c_str(), &status) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
}

// The reason the writer gave in `answer` for failing, if that is what it
// is; a writer that says something else has ended early.
std::string failureIn(Message&& answer) {
    std::optional<FailedMessage> failed = FailedMessage::decode(std::move(answer));
    return failed ? failed->reason : "the writer ended early";
}

// How the writer ended, by its wait status: by a signal, or early.
std::string endingOf(int status) {
    return WIFSIGNALED(status) ? std::string("the writer ended by ") + ::strsignal(WTERMSIG(status))
                               : "the writer ended early";
}

}  // namespace

struct ZimOutput::State {
    // What the writer is awaited for: room in the socket to send, or an
    // answer to receive.
    enum class Waiting { kToSend, kToReceive };

    std::string path;
    ZimWorkspace workspace;
    std::unordered_set<std::string> paths;
    std::string failure;  // the first thing that failed; nothing more is added then
    pid_t writer = -1;
    int socket = -1;
    bool finished = false;
    // The writer's count of the entries libzim is done with, in memory
    // shared with it; null when none could be mapped (the line then shows
    // none taken).
    std::atomic<uint64_t>* taken = nullptr;
    size_t articles = 0;
    size_t suggestions = 0;
    std::function<bool()> waiting;  // called now and then while the writer works; false stops it

    bool going() const { return writer > 0 && failure.empty(); }

    // Waits a moment for the writer to end of itself, as it does once its
    // socket closes; false if it has not. `status` is its wait status.
    bool writerEnded(int& status) {
        for (int tries = 0; tries < 50; ++tries) {
            if (::waitpid(writer, &status, WNOHANG) == writer) {
                writer = -1;
                return true;
            }
            ::usleep(100'000);
        }
        return false;
    }

    // How the writer ended, when its end of the socket closed without a
    // reason.
    std::string endingOfWriter() {
        int status = 0;
        return writerEnded(status) ? endingOf(status) : "the writer ended early";
    }

    // Stops the writer for good, and the workspace goes.
    void stopWriter(const std::string& reason) {
        if (failure.empty() && !reason.empty()) failure = "cannot write ZIM " + path + ": " + reason;
        if (socket >= 0) ::close(socket);
        socket = -1;
        int status = 0;
        // Given a moment to remove the workspace itself, then ended.
        if (writer > 0 && !writerEnded(status)) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            writer = -1;
        }
        removeZimWorkspace(workspace);
        closeZimWorkspace(workspace);
    }

    // Renames the finished book from the workspace onto the path, the one
    // name outside the workspace that is ever written; false with the
    // failure set.
    bool moveBookIntoPlace() {
        if (::renameat(workspace.directory, kWorkspaceBookName, workspace.besideFile, nameOf(path).c_str()) ==
            0)
            return true;
        stopWriter(std::strerror(errno));
        return false;
    }

    // Waits until the socket is ready for what `waitingTo` says; false when
    // the writer ended, or is stuck on a full disk, with the failure set.
    bool await(Waiting waitingTo) {
        int stuck = 0;
        for (;;) {
            pollfd ready{socket, static_cast<short>(waitingTo == Waiting::kToSend ? POLLOUT : POLLIN), 0};
            const int got = ::poll(&ready, 1, 1000);
            if (got > 0) return true;
            if (got < 0 && errno != EINTR) break;
            if (waiting && !waiting()) {
                stopWriter("the run was interrupted");
                return false;
            }
            int status = 0;
            if (::waitpid(writer, &status, WNOHANG) == writer) {
                writer = -1;
                stopWriter(endingOf(status));
                return false;
            }
            stuck = freeBytesBeside(path) < kFullDiskBytes ? stuck + 1 : 0;
            if (stuck >= kStuckSeconds) {
                stopWriter(std::strerror(ENOSPC));
                return false;
            }
        }
        stopWriter(std::strerror(errno));
        return false;
    }

    void send(const std::string& message) {
        if (!going()) return;
        size_t sent = 0;
        while (sent < message.size()) {
            if (!await(Waiting::kToSend)) return;
            const ssize_t put =
                ::send(socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (put <= 0) {
                receiveFailure();
                return;
            }
            sent += static_cast<size_t>(put);
        }
    }

    // The writer's reason for stopping, which it sends before it ends; a
    // writer that sent none was ended, by a signal or early.
    void receiveFailure() {
        Message message;
        stopWriter(readMessage(socket, message) ? failureIn(std::move(message)) : endingOfWriter());
    }

    // The writer's answer, done or failed; false with the failure set and
    // the writer stopped unless it is done.
    bool receiveDone() {
        Message answer;
        if (!await(Waiting::kToReceive)) return false;
        if (!readMessage(socket, answer)) {
            stopWriter(endingOfWriter());
            return false;
        }
        // A copy is decoded, so that an answer other than done still says why.
        if (DoneMessage::decode(Message(answer))) return true;
        stopWriter(failureIn(std::move(answer)));
        return false;
    }
};

ZimOutput::ZimOutput() : state_(std::make_unique<State>()) {}

ZimOutput::~ZimOutput() {
    if (state_->writer > 0 || state_->workspace.isOpen()) state_->stopWriter("");
    if (state_->taken != nullptr) ::munmap(state_->taken, sizeof *state_->taken);
}

bool ZimOutput::available() { return true; }

bool ZimOutput::start(const ZimSettings& settings, std::string& failure) {
    State& state = *state_;
    state.path = settings.path;
    struct stat status;
    if (::stat(settings.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        failure = "cannot write ZIM " + settings.path + ": it is a directory";
        return false;
    }
    IoError error;
    if (!makeZimWorkspace(settings.path, state.workspace, error)) {
        failure = error.message();
        return false;
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        state.stopWriter(std::strerror(errno));
        failure = state.failure;
        return false;
    }
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between two processes");
    void* shared =
        ::mmap(nullptr, sizeof *state.taken, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) state.taken = new (shared) std::atomic<uint64_t>(0);
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t writer = ::fork();
    if (writer < 0) {
        state.stopWriter(std::strerror(errno));
        failure = state.failure;
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    if (writer == 0) {
        ::close(sockets[0]);
        runZimWriter(sockets[1], settings, state.workspace, parent, state.taken);
    }
    ::close(sockets[1]);
    state.writer = writer;
    state.socket = sockets[0];
    if (!state.receiveDone()) {
        failure = state.failure;
        return false;
    }
    return true;
}

void ZimOutput::addPage(const std::string& path, const std::string& title, std::string html, ZimEntry entry,
                        std::string readerText) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    if (entry == ZimEntry::kArticle) ++state.articles;
    state.send(PageMessage{path, title, std::move(html), entry, std::move(readerText)}.encode());
}

void ZimOutput::addSuggestion(const std::string& path, const std::string& title, const std::string& target) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    ++state.suggestions;
    state.send(SuggestionMessage{path, title, target}.encode());
}

void ZimOutput::addBytes(const std::string& path, const std::string& mimeType, std::string bytes) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(BytesMessage{path, mimeType, std::move(bytes)}.encode());
}

void ZimOutput::addFile(const std::string& path, const std::string& mimeType) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(FileMessage{path, mimeType}.encode());
}

bool ZimOutput::has(const std::string& path) const { return state_->paths.count(path) != 0; }

size_t ZimOutput::entries() const { return state_->paths.size(); }

size_t ZimOutput::articles() const { return state_->articles; }

size_t ZimOutput::suggestions() const { return state_->suggestions; }

uint64_t ZimOutput::entriesTaken() const {
    return state_->taken != nullptr ? state_->taken->load(std::memory_order_relaxed) : 0;
}

bool ZimOutput::finish(const ZimDescription& description, const std::string& mainPath, std::string& failure,
                       const std::function<bool()>& waiting) {
    State& state = *state_;
    state.waiting = waiting;
    FinishMessage finishing;
    finishing.metadata = {
        {"Title", description.title},
        {"Name", description.name},
        {"Description", description.description},
        {"Creator", description.creator},
        {"Publisher", description.publisher},
        {"Date", description.date},
    };
    finishing.mainPath = mainPath;
    state.send(finishing.encode());
    if (state.going() && state.receiveDone() && state.moveBookIntoPlace()) {
        state.finished = true;
        state.stopWriter("");
    }
    state.waiting = nullptr;
    if (!state.failure.empty()) {
        failure = state.failure;
        return false;
    }
    return state.finished;
}

}  // namespace morn::all

#else  // without libzim

namespace morn::all {

struct ZimOutput::State {};

ZimOutput::ZimOutput() = default;
ZimOutput::~ZimOutput() = default;
bool ZimOutput::available() { return false; }
bool ZimOutput::start(const ZimSettings&, std::string& failure) {
    failure = "--zim needs libzim, which this allmorn was built without (install libzim-dev and build again)";
    return false;
}
void ZimOutput::addPage(const std::string&, const std::string&, std::string, ZimEntry, std::string) {}
void ZimOutput::addSuggestion(const std::string&, const std::string&, const std::string&) {}
void ZimOutput::addBytes(const std::string&, const std::string&, std::string) {}
void ZimOutput::addFile(const std::string&, const std::string&) {}
bool ZimOutput::has(const std::string&) const { return false; }
size_t ZimOutput::entries() const { return 0; }
size_t ZimOutput::articles() const { return 0; }
size_t ZimOutput::suggestions() const { return 0; }
uint64_t ZimOutput::entriesTaken() const { return 0; }
bool ZimOutput::finish(const ZimDescription&, const std::string&, std::string& failure,
                       const std::function<bool()>&) {
    failure = "--zim needs libzim";
    return false;
}

}  // namespace morn::all

#endif
