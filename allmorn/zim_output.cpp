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

namespace morn::all {

// The type comes from the end of the path alone, without looking at the bytes. The comparison is
// case-sensitive and needs at least one character before the extension: "a.html" gives text/html,
// while "A.PNG" and a bare ".png" both fall through to the last line.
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
    // The general type for unstructured bytes, so a path with an unlisted ending still gets a
    // valid type.
    return "application/octet-stream";
}

namespace {

// CRC-32 as PNG and zlib's gzip use it.
uint32_t crc32Of(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
    // Built on the first call and kept. Each entry is the remainder of one byte value after eight
    // shifts: for 128, seven plain shifts leave 1, and the eighth gives 0xEDB88320.
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    // The register is inverted here and again on return. Passing an earlier result as `crc` undoes
    // its last inversion, so a sum can be carried on over several buffers; with no bytes the
    // result is `crc` itself.
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG lengths, sizes and checksums and zlib's Adler-32 all put the highest byte first: 48 becomes
// 00 00 00 30.
void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk is length, type, data, CRC. The length counts the data alone, while the CRC covers
// type and data, which is why these two are joined first. `type` must have four characters. Empty
// data gives a chunk of 12 bytes, as for IEND.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    appendBigEndian(png, crc32Of(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

}  // namespace

// Draws a small book pixel by pixel and packs it as a PNG without a compressor, so that no image
// or zlib library is needed. The steps nest: pixel rows, a zlib stream around them, then the
// chunks around that.
std::string zimIllustration() {
    // With one filter byte and 48 pixels of four bytes, a row takes 193 bytes and the picture
    // 9264. The side must agree with the size finish() gives to addIllustration.
    constexpr int kSide = 48;
    // RGBA rows, each after its filter byte (0: none).
    std::string raw;
    for (int y = 0; y < kSide; ++y) {
        raw += '\0';
        for (int x = 0; x < kSide; ++x) {
            uint32_t rgba = 0;  // clear
            // The book is 32 by 38 pixels, x 9 to 40 and y 5 to 42; everything around it stays
            // transparent.
            const bool book = x >= 9 && x < 41 && y >= 5 && y < 43;
            if (book) {
                // Colours are packed as 0xRRGGBBAA, with FF at the end for opaque. The later tests
                // paint over the earlier ones, so the cover has to come first.
                rgba = 0x9B2226FF;                                              // the cover
                if (x < 13) rgba = 0x6A040FFF;                                  // the spine
                // The edge stops two rows short of the top and bottom, so a strip of cover shows
                // above and below the pages.
                if (x >= 37 && y >= 7 && y < 41) rgba = 0xF8F4E8FF;             // the pages' edge
                if (y >= 14 && y < 17 && x >= 16 && x < 34) rgba = 0xE9C46AFF;  // the title band
                if (y >= 30 && y < 32 && x >= 16 && x < 34) rgba = 0xE9C46AFF;
            }
            // Highest byte first, which puts the bytes in the order R, G, B, A that the colour
            // type in the header promises.
            for (int shift = 24; shift >= 0; shift -= 8) raw += static_cast<char>((rgba >> shift) & 0xFF);
        }
    }
    // zlib: stored deflate blocks, then the Adler-32 of the raw bytes.
    std::string zlib = "\x78\x01";
    // A stored block has a 16-bit length, so it holds at most 65535 bytes. The 9264 bytes here fit
    // in one; the loop would split a larger picture.
    for (size_t at = 0; at < raw.size();) {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        // Bit 0 marks the final block and the two type bits are 0 for stored. The rest of the byte
        // is padding, so that the length starts on a byte boundary.
        zlib += static_cast<char>(last ? 1 : 0);
        // Deflate wants the length low byte first, followed by its complement as a check, the
        // opposite order to PNG's numbers. For 9264 (0x2430) the four bytes are 30 24 CF DB.
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib.append(raw, at, length);
        at += length;
    }
    // Adler-32 starts at a = 1, b = 0. Reducing at each step keeps both sums below 65521, so each
    // fits its 16-bit half of the result.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(zlib, b << 16 | a);
    std::string header;
    appendBigEndian(header, kSide);
    appendBigEndian(header, kSide);
    // The explicit count is needed because the literal contains zero bytes, at the first of which
    // a plain string conversion would stop. With the two sides it makes the 13 bytes of an IHDR.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace morn::all

#ifdef MORN_HAVE_LIBZIM

#include <xapian.h>
#include <zim/writer/contentProvider.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <iostream>

namespace morn::all {

namespace {

// Files up to this size are read whole when added; a larger one (a big
// stream of a compound file) is read in pieces when libzim takes it.
constexpr size_t kReadWholeUpTo = 8u << 20;
// Limits how much of a large file one provider holds in memory at a time.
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

// Pages, the style sheet and small files all take this form. Only an item with `article` set
// carries a search text and the front-article hint.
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
    // The provider shares ownership of the bytes, so they are not copied and stay alive for as
    // long as either the item or a provider needs them.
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
    // Gives the next piece at each call and an empty blob at the end, which tells libzim to stop.
    // A file of 9 MiB comes as nine pieces of 1 MiB and then the empty one.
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
        // The blob only points into `piece_`, so its bytes hold until the next call of feed()
        // overwrites them.
        return zim::Blob(piece_.data(), piece_.size());
    }

private:
    std::shared_ptr<FileDescriptor> file_;
    // The size when the file was added. It is announced through getSize(), so exactly this many
    // bytes must be fed; anything appended to the file later is not read.
    uint64_t size_;
    uint64_t offset_ = 0;
    std::string piece_;
};

// Holds an open descriptor in place of the bytes. Each provider made from it starts at offset 0
// and keeps its own position, so sharing the descriptor does not disturb another reader.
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

// Opens `path` below `root` for reading, one component at a time and
// following no link: only what the run wrote goes into the file.
FileDescriptor openBelow(int root, const std::string& path) {
    FileDescriptor directory;
    int at = root;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // O_NONBLOCK keeps the open from waiting if the name is a pipe; addFile then turns away
        // whatever is not a regular file.
        if (slash == std::string::npos)
            return FileDescriptor(::openat(at, part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // The new directory is opened while `directory` still holds the parent that `at` refers
        // to; only then is the parent replaced. `root` is never put in `directory`, so it stays
        // the caller's.
        directory =
            FileDescriptor(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!directory.isOpen()) return directory;
        at = directory.get();
        start = slash + 1;
    }
}

// libzim tells its progress on standard output, which is allmorn's
// summary alone: while it writes, its lines go nowhere.
class StandardOutputSilenced {
public:
    // Flushing first sends what allmorn has already printed to the real output, not to /dev/null.
    // The switch is made on the descriptor, so it holds for the whole process.
    StandardOutputSilenced() {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only if the old output could be saved, as it could not be restored otherwise.
        if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDOUT_FILENO);
        if (nowhere >= 0) ::close(nowhere);
    }
    // Flushes while the descriptor still leads to /dev/null, so that libzim's buffered lines do
    // not turn up after the restore.
    ~StandardOutputSilenced() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved_ < 0) return;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardOutputSilenced(const StandardOutputSilenced&) = delete;
    StandardOutputSilenced& operator=(const StandardOutputSilenced&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

// What the methods share. Entries go to `creator` through guarded(), which lets them pass only
// after a successful start and until the first failure; finish() reports that failure.
struct ZimOutput::State {
    zim::writer::Creator creator;
    std::string path;
    // Every path taken so far, redirects included. The first entry for a path wins, and later ones
    // are dropped without an error.
    std::unordered_set<std::string> paths;
    std::string failure;  // the first thing that failed; nothing more is added then
    bool started = false;
    bool finished = false;
    uint64_t bytes = 0;

    // Runs `add`, keeping what it throws as the failure of the file.
    template <typename Add>
    void guarded(Add add) {
        // After a failure the remaining calls do nothing, so callers can go on adding without
        // checking each one, and the first reason is kept.
        if (!started || !failure.empty()) return;
        try {
            add();
        } catch (const std::exception& error) {
            // Xapian::Error does not derive from std::exception, so it needs the handler of its
            // own below.
            failure = "cannot write ZIM " + path + ": " + error.what();
        } catch (const Xapian::Error& error) {
            // Xapian's own, from the indexes (a full disk among them).
            failure = "cannot write ZIM " + path + ": " + error.get_description();
        }
    }
};

ZimOutput::ZimOutput() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, as the unique_ptr needs to delete it.
ZimOutput::~ZimOutput() = default;

bool ZimOutput::available() { return true; }

bool ZimOutput::start(const ZimSettings& settings, std::string& failure) {
    State& state = *state_;
    state.path = settings.path;
    struct stat status;
    // A path that does not exist yet passes this test. stat follows links, so a link to a
    // directory is refused as well.
    if (::stat(settings.path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        failure = "cannot write ZIM " + settings.path + ": it is a directory";
        return false;
    }
    // Xapian reads this once, when it first cuts text into terms: it has to
    // be there before the index is begun.
    ::setenv("XAPIAN_CJK_NGRAM", "1", 1);
    try {
        // The configuration has to come before startZimCreation. A thread count below 1 becomes 1;
        // converted to unsigned as it is, -1 would ask for billions of workers.
        state.creator.configIndexing(true, "jpn")
            .configNbWorkers(static_cast<unsigned>(settings.threads < 1 ? 1 : settings.threads))
            .configVerbose(false);
        state.creator.startZimCreation(settings.path);
    } catch (const std::exception& error) {
        failure = "cannot write ZIM " + settings.path + ": " + error.what();
        return false;
    }
    // Set only once libzim has begun, so after a failed start the add methods give nothing to the
    // creator.
    state.started = true;
    return true;
}

bool ZimOutput::started() const { return state_->started; }

void ZimOutput::addPage(const std::string& path, const std::string& title, std::string html, bool article,
                        std::string readerText) {
    State& state = *state_;
    // The path is recorded before the entry is tried, so it counts in has() and entries() even if
    // adding it fails.
    if (!state.paths.insert(path).second) return;
    state.guarded([&] {
        state.creator.addItem(std::make_shared<BytesItem>(path, title, "text/html", std::move(html), article,
                                                          std::move(readerText)));
    });
}

void ZimOutput::addSuggestion(const std::string& path, const std::string& title, const std::string& target) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.guarded([&] {
        // The front-article hint is what puts the redirect's title among the suggestions, just as
        // for an article page.
        state.creator.addRedirection(path, title, target, {{zim::writer::FRONT_ARTICLE, 1}});
    });
}

void ZimOutput::addBytes(const std::string& path, const std::string& mimeType, std::string bytes) {
    State& state = *state_;
    if (!state.paths.insert(path).second) return;
    state.guarded([&] {
        state.creator.addItem(std::make_shared<BytesItem>(path, "", mimeType, std::move(bytes), false, ""));
    });
}

// Unlike the other add methods it tests for a start and a failure before recording the path, which
// saves opening and reading files for a ZIM that is already given up.
void ZimOutput::addFile(const std::string& path, const std::string& mimeType, int root) {
    State& state = *state_;
    if (!state.started || !state.failure.empty() || !state.paths.insert(path).second) return;
    auto file = std::make_shared<FileDescriptor>(openBelow(root, path));
    struct stat status;
    // The check is made on the open descriptor, so type and size belong to the very file that is
    // read.
    if (!file->isOpen() || ::fstat(file->get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        state.failure = "cannot write ZIM " + state.path + ": " + path + " cannot be read back";
        return;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A file of exactly 8 MiB is still read whole; one byte more and only its descriptor is kept,
    // to be read when libzim asks.
    if (size > kReadWholeUpTo) {
        state.guarded(
            [&] { state.creator.addItem(std::make_shared<OpenFileItem>(path, mimeType, file, size)); });
        return;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    // Fewer bytes than fstat told means the file shrank or could not be read; the whole ZIM then
    // fails rather than hold a cut entry.
    if (readFullyAt(file->get(), 0, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int64_t>(size)) !=
        static_cast<int64_t>(size)) {
        state.failure = "cannot write ZIM " + state.path + ": " + path + " cannot be read back";
        return;
    }
    state.guarded([&] {
        state.creator.addItem(std::make_shared<BytesItem>(path, "", mimeType, std::move(bytes), false, ""));
    });
}

bool ZimOutput::has(const std::string& path) const { return state_->paths.count(path) != 0; }

size_t ZimOutput::entries() const { return state_->paths.size(); }

// An earlier failure makes guarded() skip all the writing, and the check after it hands that first
// reason to the caller.
bool ZimOutput::finish(const ZimDescription& description, const std::string& mainPath, std::string& failure) {
    State& state = *state_;
    state.guarded([&] {
        zim::writer::Creator& creator = state.creator;
        creator.addMetadata("Title", description.title);
        creator.addMetadata("Name", description.name);
        creator.addMetadata("Description", description.description);
        creator.addMetadata("Language", "jpn");
        creator.addMetadata("Creator", description.creator);
        creator.addMetadata("Publisher", description.publisher);
        creator.addMetadata("Date", description.date);
        // What a Kiwix library offers of the book: its full-text search.
        creator.addMetadata("Tags", "_ftindex:yes;_pictures:yes;_videos:no;_details:yes");
        creator.addIllustration(48, zimIllustration());
        creator.setMainPath(mainPath);
        // Declared inside the lambda, so standard output is restored when finishZimCreation
        // returns and also when it throws, before anything else is printed.
        StandardOutputSilenced quiet;
        creator.finishZimCreation();
        state.finished = true;
    });
    if (!state.failure.empty()) {
        failure = state.failure;
        return false;
    }
    struct stat status;
    // The size is known only now that the file stands under its final name; if stat fails, bytes()
    // stays 0.
    if (::stat(state.path.c_str(), &status) == 0) state.bytes = static_cast<uint64_t>(status.st_size);
    return true;
}

uint64_t ZimOutput::bytes() const { return state_->bytes; }

}  // namespace morn::all

#else  // without libzim

namespace morn::all {

// Empty, and never created: `state_` stays null in this build, so none of the methods below may
// touch it.
struct ZimOutput::State {};

ZimOutput::ZimOutput() = default;
ZimOutput::~ZimOutput() = default;
bool ZimOutput::available() { return false; }
// The run learns here that no ZIM can be made, with a message telling the user how to get one.
bool ZimOutput::start(const ZimSettings&, std::string& failure) {
    failure = "--zim needs libzim, which this allmorn was built without (install libzim-dev and build again)";
    return false;
}
bool ZimOutput::started() const { return false; }
// The add methods accept and drop everything, so their callers compile and run the same with or
// without libzim.
void ZimOutput::addPage(const std::string&, const std::string&, std::string, bool, std::string) {}
void ZimOutput::addSuggestion(const std::string&, const std::string&, const std::string&) {}
void ZimOutput::addBytes(const std::string&, const std::string&, std::string) {}
void ZimOutput::addFile(const std::string&, const std::string&, int) {}
bool ZimOutput::has(const std::string&) const { return false; }
size_t ZimOutput::entries() const { return 0; }
bool ZimOutput::finish(const ZimDescription&, const std::string&, std::string& failure) {
    failure = "--zim needs libzim";
    return false;
}
uint64_t ZimOutput::bytes() const { return 0; }

}  // namespace morn::all

#endif
