// A disc read in place; see disc_image.h.
#include "disc_image.h"

#include <cdio/logging.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "shown_name.h"

namespace morn {

namespace {

// libcdio reports what it finds odd on standard error; a damaged disc is
// told in the report instead, so only its failed assertions are let
// through.
cdio_log_handler_t libcdioHandler = nullptr;

void quietLog(cdio_log_level_t level, const char* message) {
    if (level >= CDIO_LOG_ASSERT && libcdioHandler != nullptr) libcdioHandler(level, message);
}

// Must run once only: a second cdio_log_set_handler would return quietLog itself as the previous
// handler, and quietLog would then call itself without end.
void quietenLibcdio() {
    static std::once_flag once;
    std::call_once(once, [] { libcdioHandler = cdio_log_set_handler(quietLog); });
}

bool endsWith(const std::string& path, const char* suffix) {
    size_t length = std::strlen(suffix);
    return path.size() >= length && ::strcasecmp(path.c_str() + path.size() - length, suffix) == 0;
}

const char kNotAnImage[] =
    "is not a directory or a disc image (an ISO 9660 image, a .cue sheet with its .bin, or a CD-ROM "
    "drive); if it is a disc image of another kind, mount it and pass the directory instead";

// The twelve bytes that open every raw 2352-byte data sector.
bool startsWithSync(int descriptor) {
    static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    uint8_t head[12];
    return readFullyAt(descriptor, 0, head, sizeof head) == sizeof head &&
           std::memcmp(head, kSync, sizeof head) == 0;
}

// Why a drive cannot be read, when it says; empty when it has a disc.
std::string driveRefusal(int descriptor) {
    int status = ::ioctl(descriptor, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    switch (status) {
        case CDS_NO_DISC:
            return "is a CD-ROM drive with no disc in it";
        case CDS_TRAY_OPEN:
            return "is a CD-ROM drive whose tray is open, with no disc in it";
        case CDS_DRIVE_NOT_READY:
            return "is a CD-ROM drive that is not ready yet; try again in a moment";
        // A disc that is ready, a drive that gives no information and a failed ioctl (-1) all end
        // here; cdio_open then decides.
        default:
            return "";
    }
}

// A cue sheet is a few lines of text; a file larger than this is no cue
// sheet, and is not read into memory to find that out.
constexpr int64_t kMaxCueSheetBytes = 1 << 20;

bool isCueSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The names of the files the sheet's FILE lines name, as written: quoted
// ("disc 1.bin") or bare (disc.bin).
std::vector<std::string> cueFileNames(const std::string& sheet) {
    std::vector<std::string> names;
    size_t line = 0;
    while (line < sheet.size()) {
        size_t end = sheet.find('\n', line);
        if (end == std::string::npos) end = sheet.size();
        size_t at = line;
        line = end + 1;
        while (at < end && isCueSpace(sheet[at])) at++;
        if (end - at < 5 || ::strncasecmp(sheet.c_str() + at, "FILE", 4) != 0 || !isCueSpace(sheet[at + 4]))
            continue;
        at += 5;
        while (at < end && isCueSpace(sheet[at])) at++;
        size_t nameEnd = at;
        if (at < end && sheet[at] == '"') {
            nameEnd = sheet.find('"', ++at);
            if (nameEnd == std::string::npos || nameEnd > end) nameEnd = end;
        } else {
            while (nameEnd < end && !isCueSpace(sheet[nameEnd])) nameEnd++;
        }
        if (nameEnd > at) names.push_back(sheet.substr(at, nameEnd - at));
    }
    return names;
}

// Whether libcdio may open `path` for a cue sheet's sectors: a regular file
// or a block device. Asked with stat, which never waits, where an open of a
// FIFO waits for a writer for good. A path that names nothing passes:
// libcdio then refuses the sheet itself.
bool isDataFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

// The cue sheet open as `descriptor`, a regular file, into `sheet`; false
// when it is too large to be one.
bool readCueSheet(int descriptor, std::string& sheet) {
    sheet.assign(static_cast<size_t>(kMaxCueSheetBytes) + 1, '\0');
    const int64_t got = readFullyAt(descriptor, 0, reinterpret_cast<uint8_t*>(sheet.data()),
                                    static_cast<int64_t>(sheet.size()));
    sheet.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    return got <= kMaxCueSheetBytes;
}

// The files libcdio reads for the cue sheet `sheet` at `cue`: every file a
// FILE line names (relative to the sheet's directory, as libcdio takes
// it), and the file it reads the sectors from (cdio_is_cuefile: the
// sheet's own name with .bin, whatever its FILE lines say).
std::vector<std::string> cueDataFiles(const std::string& sheet, const std::string& cue) {
    const size_t slash = cue.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : cue.substr(0, slash + 1);
    std::vector<std::string> files;
    for (const std::string& name : cueFileNames(sheet))
        files.push_back(name[0] == '/' ? name : directory + name);
    if (char* data = cdio_is_cuefile(cue.c_str())) {
        files.push_back(data);
        cdio_free(data);
    }
    return files;
}

// What keeps the cue sheet `sheet`, which reads `files` (cueDataFiles),
// from being handed to libcdio, which opens them without O_NONBLOCK, so
// that a FIFO among them would stall the program for good: each must be a
// regular file or a block device. In words that follow the sheet ("names
// FILE ..."); empty when nothing stands in the way.
std::string cueSheetFault(const std::string& sheet, const std::vector<std::string>& files) {
    const char notAFile[] = ", which is not a regular file or a block device";
    const std::vector<std::string> names = cueFileNames(sheet);
    for (size_t n = 0; n < files.size(); ++n) {
        if (isDataFile(files[n])) continue;
        return n < names.size() ? "names FILE \"" + shownName(names[n]) + "\"" + notAFile
                                : "takes its sectors from " + shownName(files[n]) + notAFile;
    }
    return "";
}

}  // namespace

std::unique_ptr<DiscImage> DiscImage::open(const std::string& path, std::string& refusal) {
    quietenLibcdio();
    std::unique_ptr<DiscImage> disc(new DiscImage());
    disc->path_ = path;
    disc->files_ = {path};
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        refusal = std::string("cannot be opened: ") + std::strerror(errno);
        return nullptr;
    }
    if (S_ISBLK(status.st_mode)) {
        if (::ioctl(file.get(), CDROM_GET_CAPABILITY, 0) >= 0) {
            refusal = driveRefusal(file.get());
            if (!refusal.empty()) return nullptr;
            CdIo_t* drive = cdio_open(path.c_str(), DRIVER_DEVICE);
            if (drive == nullptr) {
                refusal = "is a CD-ROM drive whose disc cannot be read";
                return nullptr;
            }
            disc->kind_ = DiscKind::Drive;
            disc->sectors_ = std::make_unique<DriverSectors>(drive);
        } else {
            // Any other block device: a USB stick written with an image.
            uint64_t bytes = 0;
            if (::ioctl(file.get(), BLKGETSIZE64, &bytes) != 0) bytes = 0;
            disc->sectors_ = std::make_unique<ImageFileSectors>(file.get(), bytes);
            disc->file_ = std::move(file);
        }
    } else if (!S_ISREG(status.st_mode)) {
        refusal = kNotAnImage;
        return nullptr;
    } else if (endsWith(path, ".cue") || (endsWith(path, ".bin") && startsWithSync(file.get()))) {
        std::string cue = path;
        std::string sheet;
        std::vector<std::string> dataFiles;
        std::string sheetRefusal;
        if (endsWith(path, ".bin")) {
            // libcdio names the cue sheet that would go with it.
            FileDescriptor cueFile;
            char* named = cdio_is_binfile(path.c_str());
            if (named != nullptr) {
                cue = named;
                cdio_free(named);
                cueFile.reset(::open(cue.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            }
            if (!cueFile.isOpen()) {
                refusal =
                    "holds raw CD sectors, but no cue sheet of the same name lies beside it: pass the .cue";
                return nullptr;
            }
            const std::string itsSheet = "holds raw CD sectors, but its cue sheet " + shownName(cue);
            if (::fstat(cueFile.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
                sheetRefusal = itsSheet + " is not a regular file";
            } else if (!readCueSheet(cueFile.get(), sheet)) {
                sheetRefusal = itsSheet + " is over 1 MiB, too large for one";
            } else {
                dataFiles = cueDataFiles(sheet, cue);
                if (std::string fault = cueSheetFault(sheet, dataFiles); !fault.empty())
                    sheetRefusal = itsSheet + " " + fault;
            }
        } else if (!readCueSheet(file.get(), sheet)) {
            sheetRefusal = "is over 1 MiB, too large for a cue sheet";
        } else {
            dataFiles = cueDataFiles(sheet, cue);
            if (std::string fault = cueSheetFault(sheet, dataFiles); !fault.empty())
                sheetRefusal = "is a cue sheet that " + fault;
        }
        if (!sheetRefusal.empty()) {
            refusal = sheetRefusal;
            return nullptr;
        }
        CdIo_t* image = cdio_open(cue.c_str(), DRIVER_BINCUE);
        if (image == nullptr) {
            refusal = "is a cue sheet that cannot be read, or the .bin it names is missing";
            return nullptr;
        }
        track_t first = cdio_get_first_track_num(image);
        track_format_t format = cdio_get_track_format(image, first);
        disc->trackMode_ = format == TRACK_FORMAT_XA ? "mode 2" : "mode 1";
        disc->kind_ = DiscKind::CueSheet;
        disc->sectors_ = std::make_unique<DriverSectors>(image);
        if (cue != path) disc->files_.push_back(cue);
        for (std::string& data : dataFiles) disc->files_.push_back(std::move(data));
    } else {
        disc->sectors_ =
            std::make_unique<ImageFileSectors>(file.get(), static_cast<uint64_t>(status.st_size));
        disc->file_ = std::move(file);
    }
    disc->tree_ = readDiscTree(*disc->sectors_);
    if (!disc->tree_.found) {
        if (disc->kind_ == DiscKind::ImageFile) {
            refusal = disc->file_.isOpen() && startsWithSync(disc->file_.get())
                          ? "holds raw CD sectors, but no cue sheet: pass the .cue that names it"
                          : kNotAnImage;
        } else {
            refusal =
                "holds no ISO 9660 file system (an audio CD, or a disc of another kind: mount it and "
                "pass the directory instead)";
        }
        return nullptr;
    }
    return disc;
}

std::string DiscImage::description() const {
    std::string text;
    switch (kind_) {
        case DiscKind::ImageFile:
            text = "ISO 9660 image";
            break;
        case DiscKind::CueSheet:
            text = "cue sheet with raw " + trackMode_ + " sectors";
            break;
        case DiscKind::Drive:
            text = "CD-ROM drive";
            break;
    }
    text += std::string(", ") + discNamesName(tree_.names) + " names";
    if (!tree_.volumeLabel.empty()) text += ", volume \"" + tree_.volumeLabel + "\"";
    return text;
}

// Keys have no slash at either end, as "DATA/TEXT". The pointer leads into tree_ and is good only
// while this DiscImage lives.
const std::vector<DiscEntry>* DiscImage::directory(const std::string& path) const {
    auto found = tree_.directories.find(path);
    return found == tree_.directories.end() ? nullptr : &found->second;
}

// Walks down one component at a time; empty ones and "." are skipped, so "/data//item.dat" finds
// DATA/ITEM.DAT. A path with no other component, such as "" or "/", gives null, since the top has
// no entry.
const DiscEntry* DiscImage::find(const std::string& path, std::string* shownPath) const {
    std::string directoryPath;
    const DiscEntry* entry = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(start, slash - start);
        start = slash + 1;
        if (name.empty() || name == ".") continue;
        // entry is still the match of the previous component, so directoryPath stays one step
        // behind and ends as the parent's path. It is built from the names on the disc, not those
        // typed, because directory() looks keys up exactly.
        if (entry != nullptr) {
            if (entry->kind != DiscEntryKind::Directory) return nullptr;
            directoryPath = directoryPath.empty() ? entry->name : directoryPath + "/" + entry->name;
        }
        const std::vector<DiscEntry>* entries = directory(directoryPath);
        if (entries == nullptr) return nullptr;
        // The exact spelling first, as a mount shows it: a disc may hold
        // "DATA" beside "data". The entries are in byte order of their
        // names, and a directory may hold thousands.
        auto exact = std::lower_bound(entries->begin(), entries->end(), name,
                                      [](const DiscEntry& a, const std::string& b) { return a.name < b; });
        entry = exact != entries->end() && exact->name == name ? &*exact : nullptr;
        // Runs only when the exact search failed, and takes the first match in byte order: "Data"
        // beside "DATA" and "data" gives "DATA".
        for (auto candidate = entries->begin(); entry == nullptr && candidate != entries->end();
             ++candidate) {
            if (sameDiscName(candidate->name, name)) entry = &*candidate;
        }
        if (entry == nullptr) return nullptr;
    }
    if (entry != nullptr && shownPath != nullptr)
        *shownPath = directoryPath.empty() ? entry->name : directoryPath + "/" + entry->name;
    return entry;
}

FileRegion DiscImage::region(const DiscEntry& entry) const {
    FileRegion region;
    region.offset = static_cast<uint64_t>(entry.firstSector) * kDiscSectorBytes;
    // A damaged record may claim more than the disc holds (4 GiB, say):
    // the file is what is there, so nothing reads or counts past the end.
    const uint64_t discBytes = sectors_->byteCount();
    region.length = region.offset < discBytes ? std::min<uint64_t>(entry.size, discBytes - region.offset) : 0;
    if (file_.isOpen()) {
        region.descriptor = file_.get();
    } else {
        region.source = sectors_.get();
    }
    return region;
}

// The arguments are not interchangeable: only wanted loses its version and final dot, so name must
// come without a version. "item.dat;1" matches "ITEM.DAT", and whatever follows the last semicolon
// is not compared.
bool sameDiscName(const std::string& name, const std::string& wanted) {
    std::string bare = wanted;
    size_t semicolon = bare.rfind(';');
    if (semicolon != std::string::npos) bare.erase(semicolon);
    // "README." also matches "README", but the dot stays when name ends in one too, and a lone "."
    // is never cut to nothing.
    if (bare.size() > 1 && bare.back() == '.' && name.back() != '.') bare.pop_back();
    return ::strcasecmp(name.c_str(), bare.c_str()) == 0;
}

}  // namespace morn
