// The rescue as one ZIM file; see zim_output.h.
#include "zim_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "file_io.h"
#include "source_tree.h"

namespace morn::all {

std::string mimeTypeOf(const std::string& path) {
    struct Known {
        const char* extension;
        const char* type;
    };
    static const Known kKnown[] = {
        {".html", "text/html"},    {".css", "text/css"},  {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"}, {".emf", "image/emf"}, {".txt", "text/plain;charset=utf-8"},
        {".png", "image/png"},
    };
    for (const Known& known : kKnown) {
        const size_t length = std::strlen(known.extension);
        if (path.size() > length && path.compare(path.size() - length, length, known.extension) == 0)
            return known.type;
    }
    return "application/octet-stream";
}

namespace {

// CRC-32 as PNG and zlib's gzip use it.
uint32_t crc32Of(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    appendBigEndian(png, crc32Of(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

}  // namespace

std::string zimIllustration() {
    constexpr int kSide = 48;
    // RGBA rows, each after its filter byte (0: none).
    std::string raw;
    for (int y = 0; y < kSide; ++y) {
        raw += '\0';
        for (int x = 0; x < kSide; ++x) {
            uint32_t rgba = 0;  // clear
            const bool book = x >= 9 && x < 41 && y >= 5 && y < 43;
            if (book) {
                rgba = 0x9B2226FF;                                              // the cover
                if (x < 13) rgba = 0x6A040FFF;                                  // the spine
                if (x >= 37 && y >= 7 && y < 41) rgba = 0xF8F4E8FF;             // the pages' edge
                if (y >= 14 && y < 17 && x >= 16 && x < 34) rgba = 0xE9C46AFF;  // the title band
                if (y >= 30 && y < 32 && x >= 16 && x < 34) rgba = 0xE9C46AFF;
            }
            for (int shift = 24; shift >= 0; shift -= 8) raw += static_cast<char>((rgba >> shift) & 0xFF);
        }
    }
    // zlib: stored deflate blocks, then the Adler-32 of the raw bytes.
    std::string zlib = "\x78\x01";
    for (size_t at = 0; at < raw.size();) {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib.append(raw, at, length);
        at += length;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(zlib, b << 16 | a);
    std::string header;
    appendBigEndian(header, kSide);
    appendBigEndian(header, kSide);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace morn::all

#ifdef MORN_HAVE_LIBZIM

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <xapian.h>
#include <zim/writer/contentProvider.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <cerrno>
#include <vector>

namespace morn::all {

namespace {

// Files up to this size are read whole when added; a larger one (a big
// stream of a compound file) is read in pieces when libzim takes it.
constexpr size_t kReadWholeUpTo = 8u << 20;
constexpr size_t kPieceSize = 1u << 20;

// What the full-text index gets of an article: the text a reader sees.
class ReaderText : public zim::writer::IndexData {
public:
    ReaderText(std::string title, std::string text) : title_(std::move(title)), text_(std::move(text)) {}
    bool hasIndexData() const override { return true; }
    std::string getTitle() const override { return title_; }
    std::string getContent() const override { return text_; }
    std::string getKeywords() const override { return {}; }
    // Japanese has no spaces to count: a word is taken as three bytes,
    // one character of it.
    uint32_t getWordCount() const override { return static_cast<uint32_t>(text_.size() / 3); }
    GeoPosition getGeoPosition() const override { return {false, 0, 0}; }

private:
    std::string title_;
    std::string text_;
};

class BytesItem : public zim::writer::Item {
public:
    BytesItem(std::string path, std::string title, std::string mimeType, std::string bytes, bool article,
              std::string readerText)
        : path_(std::move(path)),
          title_(std::move(title)),
          mimeType_(std::move(mimeType)),
          bytes_(std::make_shared<const std::string>(std::move(bytes))),
          article_(article),
          readerText_(std::move(readerText)) {}

    std::string getPath() const override { return path_; }
    std::string getTitle() const override { return title_; }
    std::string getMimeType() const override { return mimeType_; }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override {
        return std::make_unique<zim::writer::SharedStringProvider>(bytes_);
    }
    // Only articles are searched: the index and picture pages would match
    // every word of every title they list.
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override {
        if (!article_) return nullptr;
        return std::make_shared<ReaderText>(title_, readerText_);
    }
    zim::writer::Hints getHints() const override {
        return {{zim::writer::FRONT_ARTICLE, article_ ? 1u : 0u}};
    }

private:
    std::string path_;
    std::string title_;
    std::string mimeType_;
    std::shared_ptr<const std::string> bytes_;
    bool article_;
    std::string readerText_;
};

// A large file, read in pieces by position from a descriptor held open
// until libzim is done with it.
class OpenFileProvider : public zim::writer::ContentProvider {
public:
    OpenFileProvider(std::shared_ptr<FileDescriptor> file, uint64_t size)
        : file_(std::move(file)), size_(size) {}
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
        return zim::Blob(piece_.data(), piece_.size());
    }

private:
    std::shared_ptr<FileDescriptor> file_;
    uint64_t size_;
    uint64_t offset_ = 0;
    std::string piece_;
};

class OpenFileItem : public zim::writer::Item {
public:
    OpenFileItem(std::string path, std::string mimeType, std::shared_ptr<FileDescriptor> file, uint64_t size)
        : path_(std::move(path)), mimeType_(std::move(mimeType)), file_(std::move(file)), size_(size) {}
    std::string getPath() const override { return path_; }
    std::string getTitle() const override { return {}; }
    std::string getMimeType() const override { return mimeType_; }
    std::unique_ptr<zim::writer::ContentProvider> getContentProvider() const override {
        return std::make_unique<OpenFileProvider>(file_, size_);
    }
    std::shared_ptr<zim::writer::IndexData> getIndexData() const override { return nullptr; }
    zim::writer::Hints getHints() const override { return {{zim::writer::FRONT_ARTICLE, 0}}; }

private:
    std::string path_;
    std::string mimeType_;
    std::shared_ptr<FileDescriptor> file_;
    uint64_t size_;
};

// Opens `path` below `root` for reading as the scan opens the disc's
// files, following no link: only what the run wrote goes into the file.
FileDescriptor openBelow(int root, const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return openSourceFile(root, path);
    return openSourceFile(openSourceDirectory(root, path.substr(0, slash)).get(), path.substr(slash + 1));
}

// How long a writer that takes nothing in, on a disk with no room left,
// is given before it is taken for stuck: libzim 8.1 waits for ever once
// its cluster writer has failed.
constexpr int kStuckSeconds = 10;
// Below this many bytes free, the disk counts as full.
constexpr uint64_t kFullDiskBytes = 1u << 20;

enum Message : char {
    kPage = 'P',
    kSuggestion = 'S',
    kBytes = 'B',
    kFile = 'F',
    kFinish = 'Z',
    kDone = 'O',
    kFailed = 'E',
};

// A message between allmorn and its ZIM writer: its kind, then fields, each
// a 64-bit length and its bytes.
struct Fields {
    char kind = 0;
    std::vector<std::string> fields;
};

void appendField(std::string& out, std::string_view field) {
    const uint64_t length = field.size();
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(field);
}

std::string encode(char kind, std::initializer_list<std::string_view> fields) {
    std::string out(1, kind);
    const uint32_t count = static_cast<uint32_t>(fields.size());
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (std::string_view field : fields) appendField(out, field);
    return out;
}

// Reads exactly `count` bytes; false at the end of the stream or on error.
bool readExactly(int socket, void* into, size_t count) {
    return readFully(socket, static_cast<uint8_t*>(into), static_cast<int64_t>(count)) ==
           static_cast<int64_t>(count);
}

bool readMessage(int socket, Fields& message) {
    uint32_t count = 0;
    if (!readExactly(socket, &message.kind, 1) || !readExactly(socket, &count, sizeof count)) return false;
    message.fields.assign(count, {});
    for (std::string& field : message.fields) {
        uint64_t length = 0;
        if (!readExactly(socket, &length, sizeof length)) return false;
        field.resize(length);
        if (!readExactly(socket, field.data(), length)) return false;
    }
    return true;
}

// The writer's side: libzim, in a process of its own. libzim 8.1 aborts
// the process on some of Xapian's errors and waits for ever when a full
// disk stops its cluster writer; here neither can take the rescue with it.
[[noreturn]] void runWriter(int socket, const ZimSettings& settings, int root) {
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
        reply(encode(kFailed, {reason}));
        ::_exit(1);
    };
    // Xapian reads this once, when it first cuts text into terms.
    ::setenv("XAPIAN_CJK_NGRAM", "1", 1);
    std::string reason;
    try {
        zim::writer::Creator creator;
        creator.configIndexing(true, "jpn")
            .configNbWorkers(static_cast<unsigned>(settings.threads < 1 ? 1 : settings.threads))
            .configVerbose(false);
        creator.startZimCreation(settings.path);
        reply(encode(kDone, {}));
        Fields message;
        while (readMessage(socket, message)) {
            const std::vector<std::string>& field = message.fields;
            switch (message.kind) {
                case kPage:
                    creator.addItem(std::make_shared<BytesItem>(
                        field.at(0), field.at(1), "text/html", field.at(2), field.at(3) == "1", field.at(4)));
                    break;
                case kSuggestion:
                    creator.addRedirection(field.at(0), field.at(1), field.at(2),
                                           {{zim::writer::FRONT_ARTICLE, 1}});
                    break;
                case kBytes:
                    creator.addItem(
                        std::make_shared<BytesItem>(field.at(0), "", field.at(1), field.at(2), false, ""));
                    break;
                case kFile: {
                    const std::string& path = field.at(0);
                    auto file = std::make_shared<FileDescriptor>(openBelow(root, path));
                    struct stat status;
                    if (!file->isOpen() || ::fstat(file->get(), &status) != 0)
                        failure(path + " cannot be read back");
                    const uint64_t size = static_cast<uint64_t>(status.st_size);
                    if (size > kReadWholeUpTo) {
                        creator.addItem(std::make_shared<OpenFileItem>(path, field.at(1), file, size));
                        break;
                    }
                    std::string bytes(static_cast<size_t>(size), '\0');
                    if (readFullyAt(file->get(), 0, reinterpret_cast<uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(size)) != static_cast<int64_t>(size))
                        failure(path + " cannot be read back");
                    creator.addItem(
                        std::make_shared<BytesItem>(path, "", field.at(1), std::move(bytes), false, ""));
                    break;
                }
                case kFinish: {
                    const char* names[] = {"Title", "Name", "Description", "Creator", "Publisher", "Date"};
                    for (size_t index = 0; index < 6; ++index)
                        creator.addMetadata(names[index], field.at(index));
                    creator.addMetadata("Language", "jpn");
                    // What a Kiwix library offers of the book: its full-text search.
                    creator.addMetadata("Tags", "_ftindex:yes;_pictures:yes;_videos:no;_details:yes");
                    creator.addIllustration(48, zimIllustration());
                    creator.setMainPath(field.at(6));
                    creator.finishZimCreation();
                    struct stat status;
                    const uint64_t bytes = ::stat(settings.path.c_str(), &status) == 0
                                               ? static_cast<uint64_t>(status.st_size)
                                               : 0;
                    reply(encode(kDone, {std::to_string(bytes)}));
                    ::_exit(0);
                }
                default:
                    failure("a message of an unknown kind");
            }
        }
        // The rescue ended before the file did: the creator's end drops
        // its temporary files.
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (const Xapian::Error& error) {
        // Xapian's own, from the indexes (a full disk among them).
        reason = error.get_description();
    } catch (...) {
        reason = "libzim failed";
    }
    if (!reason.empty()) failure(reason);
    ::_exit(0);
}

uint64_t freeBytesBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs status;
    if (::statvfs(directory.c_str(), &status) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
}

// Removes what libzim leaves beside `path` when its process is stopped:
// the file under its temporary name and the indexes' files and directories.
void removeTemporaries(const std::string& path) {
    for (const char* suffix :
         {".tmp", "_title.idx", "_fulltext.idx", "_title.idx.tmp", "_fulltext.idx.tmp"}) {
        const std::string name = path + suffix;
        struct stat status;
        if (::lstat(name.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            const int directory = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (DIR* entries = directory >= 0 ? ::fdopendir(directory) : nullptr) {
                while (const dirent* entry = ::readdir(entries)) {
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                        ::unlinkat(directory, entry->d_name, 0);
                }
                ::closedir(entries);
            } else if (directory >= 0) {
                ::close(directory);
            }
            ::rmdir(name.c_str());
        } else {
            ::unlink(name.c_str());
        }
    }
}

}  // namespace

struct ZimOutput::State {
    std::string path;
    std::unordered_set<std::string> paths;
    std::string failure;  // the first thing that failed; nothing more is added then
    pid_t writer = -1;
    int socket = -1;
    bool finished = false;
    uint64_t bytes = 0;
    std::function<bool()> waiting;  // called now and then while the writer works; false stops it

    bool going() const { return writer > 0 && failure.empty(); }

    // Stops the writer for good, and what it left beside the path goes.
    void stopWriter(const std::string& reason) {
        if (failure.empty() && !reason.empty()) failure = "cannot write ZIM " + path + ": " + reason;
        if (socket >= 0) ::close(socket);
        socket = -1;
        if (writer > 0) {
            // Given a moment to drop its own temporaries, then ended.
            for (int tries = 0; tries < 50; ++tries) {
                if (::waitpid(writer, nullptr, WNOHANG) == writer) {
                    writer = -1;
                    break;
                }
                ::usleep(100'000);
            }
            if (writer > 0) {
                ::kill(writer, SIGKILL);
                ::waitpid(writer, nullptr, 0);
                writer = -1;
            }
        }
        if (!finished) removeTemporaries(path);
    }

    // Waits until the socket can be written (`out`) or read; false when the
    // writer ended, or is stuck on a full disk, with the failure set.
    bool await(bool out) {
        int stuck = 0;
        for (;;) {
            pollfd ready{socket, static_cast<short>(out ? POLLOUT : POLLIN), 0};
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
                stopWriter(WIFSIGNALED(status)
                               ? std::string("the writer ended by ") + ::strsignal(WTERMSIG(status))
                               : "the writer ended early");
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
            if (!await(true)) return;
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

    // The writer's reason for stopping, which it sends before it ends.
    void receiveFailure() {
        Fields message;
        if (readMessage(socket, message) && message.kind == kFailed && !message.fields.empty()) {
            stopWriter(message.fields[0]);
        } else {
            stopWriter("the writer ended early");
        }
    }
};

ZimOutput::ZimOutput() : state_(std::make_unique<State>()) {}

ZimOutput::~ZimOutput() {
    if (state_->writer > 0) state_->stopWriter("");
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
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        failure = "cannot write ZIM " + settings.path + ": " + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    if (writer < 0) {
        failure = "cannot write ZIM " + settings.path + ": " + std::strerror(errno);
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    if (writer == 0) {
        ::close(sockets[0]);
        runWriter(sockets[1], settings, settings.root);
    }
    ::close(sockets[1]);
    state.writer = writer;
    state.socket = sockets[0];
    Fields answer;
    if (!state.await(false) || !readMessage(state.socket, answer) || answer.kind != kDone) {
        if (state.failure.empty()) {
            state.stopWriter(answer.kind == kFailed && !answer.fields.empty() ? answer.fields[0]
                                                                              : "the writer ended early");
        }
        failure = state.failure;
        return false;
    }
    return true;
}

void ZimOutput::addPage(const std::string& path, const std::string& title, std::string html, bool article,
                        std::string readerText) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(encode(kPage, {path, title, html, article ? "1" : "0", readerText}));
}

void ZimOutput::addSuggestion(const std::string& path, const std::string& title, const std::string& target) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(encode(kSuggestion, {path, title, target}));
}

void ZimOutput::addBytes(const std::string& path, const std::string& mimeType, std::string bytes) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(encode(kBytes, {path, mimeType, bytes}));
}

void ZimOutput::addFile(const std::string& path, const std::string& mimeType) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.send(encode(kFile, {path, mimeType}));
}

bool ZimOutput::has(const std::string& path) const { return state_->paths.count(path) != 0; }

size_t ZimOutput::entries() const { return state_->paths.size(); }

bool ZimOutput::finish(const ZimDescription& description, const std::string& mainPath, std::string& failure,
                       const std::function<bool()>& waiting) {
    State& state = *state_;
    state.waiting = waiting;
    state.send(encode(kFinish, {description.title, description.name, description.description,
                                description.creator, description.publisher, description.date, mainPath}));
    Fields answer;
    if (state.going() && state.await(false)) {
        if (readMessage(state.socket, answer) && answer.kind == kDone && !answer.fields.empty()) {
            state.finished = true;
            state.bytes = std::strtoull(answer.fields[0].c_str(), nullptr, 10);
            state.stopWriter("");
        } else {
            state.stopWriter(answer.kind == kFailed && !answer.fields.empty() ? answer.fields[0]
                                                                              : "the writer ended early");
        }
    }
    state.waiting = nullptr;
    if (!state.failure.empty()) {
        failure = state.failure;
        return false;
    }
    return state.finished;
}

uint64_t ZimOutput::bytes() const { return state_->bytes; }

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
void ZimOutput::addPage(const std::string&, const std::string&, std::string, bool, std::string) {}
void ZimOutput::addSuggestion(const std::string&, const std::string&, const std::string&) {}
void ZimOutput::addBytes(const std::string&, const std::string&, std::string) {}
void ZimOutput::addFile(const std::string&, const std::string&) {}
bool ZimOutput::has(const std::string&) const { return false; }
size_t ZimOutput::entries() const { return 0; }
bool ZimOutput::finish(const ZimDescription&, const std::string&, std::string& failure,
                       const std::function<bool()>&) {
    failure = "--zim needs libzim";
    return false;
}
uint64_t ZimOutput::bytes() const { return 0; }

}  // namespace morn::all

#endif
