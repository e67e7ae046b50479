// allmorn's ZIM writer, libzim in a process of its own; see
// zim_writer_process.h.
#include "zim_writer_process.h"

#ifdef MORN_HAVE_LIBZIM

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xapian.h>
#include <zim/writer/contentProvider.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "file_io.h"
#include "png_image.h"
#include "source_tree.h"
#include "writer_protocol.h"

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

// An entry whose bytes are held in memory: a page, the style sheet, a
// small file of the output directory.
class BytesItem : public zim::writer::Item {
public:
    BytesItem(std::string path, std::string title, std::string mimeType, std::string bytes, ZimEntry entry,
              std::string readerText)
        : path_(std::move(path)),
          title_(std::move(title)),
          mimeType_(std::move(mimeType)),
          bytes_(std::make_shared<const std::string>(std::move(bytes))),
          entry_(entry),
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
        if (entry_ != ZimEntry::kArticle) return nullptr;
        return std::make_shared<ReaderText>(title_, readerText_);
    }
    zim::writer::Hints getHints() const override {
        return {{zim::writer::FRONT_ARTICLE, entry_ == ZimEntry::kArticle ? 1u : 0u}};
    }

private:
    std::string path_;
    std::string title_;
    std::string mimeType_;
    std::shared_ptr<const std::string> bytes_;
    ZimEntry entry_;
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

// The fields of `message` as a message of its kind; a message that does
// not fit its kind fails the writer.
template <typename Contents>
Contents contentsOf(Message&& message) {
    std::optional<Contents> contents = Contents::decode(std::move(message));
    if (!contents) throw std::runtime_error("a message that does not fit its kind");
    return std::move(*contents);
}

}  // namespace

[[noreturn]] void runZimWriter(int socket, const ZimSettings& settings) {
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
        reply(DoneMessage{}.encode());
        Message message;
        while (readMessage(socket, message)) {
            switch (message.kind) {
                case MessageKind::kPage: {
                    PageMessage page = contentsOf<PageMessage>(std::move(message));
                    creator.addItem(std::make_shared<BytesItem>(std::move(page.path), std::move(page.title),
                                                                "text/html", std::move(page.html), page.entry,
                                                                std::move(page.readerText)));
                    break;
                }
                case MessageKind::kSuggestion: {
                    const SuggestionMessage suggestion = contentsOf<SuggestionMessage>(std::move(message));
                    creator.addRedirection(suggestion.path, suggestion.title, suggestion.target,
                                           {{zim::writer::FRONT_ARTICLE, 1}});
                    break;
                }
                case MessageKind::kBytes: {
                    BytesMessage bytes = contentsOf<BytesMessage>(std::move(message));
                    creator.addItem(
                        std::make_shared<BytesItem>(std::move(bytes.path), "", std::move(bytes.mimeType),
                                                    std::move(bytes.bytes), ZimEntry::kOther, ""));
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
                        creator.addItem(std::make_shared<OpenFileItem>(path, added.mimeType, file, size));
                        break;
                    }
                    std::string bytes(static_cast<size_t>(size), '\0');
                    if (readFullyAt(file->get(), 0, reinterpret_cast<uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(size)) != static_cast<int64_t>(size))
                        failure(path + " cannot be read back");
                    creator.addItem(std::make_shared<BytesItem>(path, "", added.mimeType, std::move(bytes),
                                                                ZimEntry::kOther, ""));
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

void removeZimTemporaries(const std::string& path) {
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

}  // namespace morn::all

#endif  // MORN_HAVE_LIBZIM
