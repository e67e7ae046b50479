// Fuzz target: allmorn's writing on disk, with a damaged disc. The input
// builds a small source tree in a directory (archives with damaged
// contents, names in any case, links that lead out of it), plants links in
// the output directory, rescues the tree on one or two threads and checks
// what a rescue promises of the disk: it ends with status 0 or 2, it writes
// nothing outside the output directory and changes nothing in the source,
// no temporary file is left, and no page holds markup taken from the data.
// SVG conversion is off: the target is allmorn's own code, not the
// converter's. The same inputs go in memory, many times faster, through
// disc_rescue.cpp.
//
// Input: a selector byte (bit 0: two threads, bit 1: no pages), then
// entries of a place byte, a 16-bit little-endian length and that many
// bytes. The place byte picks a directory (low two bits) and a file name
// or link (the rest).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "fuzz_support.h"
#include "page_frame.h"
#include "page_paths.h"
#include "rescue_run.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kDirectories[] = {"", "A", "A/b", "Disc/DATA"};
const char* const kNames[] = {"pict.idx", "PICT.DAT", "Pict.Dat", "itemloc.dat", "ITEM.DAT",
                              "doc.cfb",  "notes",    "link",     "linkdir",     "sub/pict.idx"};
constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string path = entry.path().string();
        if (entry.is_symlink()) {
            files[path + " (link)"] = fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[path] = morn::test::readBytes(path);
        } else {
            files[path + "/"];
        }
    }
    return files;
}

void addEntry(const std::string& source, const std::string& outside, uint8_t place, const uint8_t* bytes,
              size_t size) {
    std::string dir = source + "/" + kDirectories[place & 3];
    const char* name = kNames[(place >> 2) % (sizeof kNames / sizeof kNames[0])];
    std::string path = dir + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    if (fs::exists(fs::symlink_status(path))) return;
    if (std::string(name) == "link") {
        fs::create_symlink(outside + "/secret.cfb", path);
    } else if (std::string(name) == "linkdir") {
        fs::create_directory_symlink(outside, path);
    } else if (std::string(name) == "doc.cfb" && size >= 8) {
        std::string content(reinterpret_cast<const char*>(kCompoundSignature), 8);
        content.append(reinterpret_cast<const char*>(bytes) + 8, size - 8);
        morn::test::writeBytes(path, content);
    } else {
        fuzz::writeFileOrFail(path, bytes, size);
    }
}

void checkPages(const std::string& out) {
    for (auto& entry : fs::recursive_directory_iterator(out)) {
        std::string name = entry.path().filename().string();
        fuzz::require(name.rfind(".allmorn-", 0) != 0, "a temporary file was left");
        if (entry.is_regular_file() && entry.path().extension() == ".html") {
            std::string page = morn::test::readBytes(entry.path().string());
            const std::string directory = fs::relative(entry.path().parent_path(), out).string();
            const size_t script = page.find(
                morn::all::searchScriptElement(morn::all::rootPrefixOf(directory == "." ? "" : directory)));
            fuzz::require(
                page.find("<script") == script && page.find("<script", script + 1) == std::string::npos,
                "a page holds a script element");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = *data++;
    --size;
    morn::test::TempDir scratch;
    std::string source = scratch.file("source");
    std::string outside = scratch.file("outside");
    std::string out = scratch.file("out");
    fs::create_directories(source);
    fs::create_directories(outside);
    fs::create_directories(out);
    morn::test::writeBytes(outside + "/secret.cfb",
                           std::string(reinterpret_cast<const char*>(kCompoundSignature), 8));
    while (size > 0) {
        uint8_t place = *data++;
        --size;
        size_t length = fuzz::takeLength(data, size);
        addEntry(source, outside, place, data, length);
        data += length;
        size -= length;
    }
    fs::create_directory_symlink(outside, out + "/pictures");
    fs::create_symlink(outside + "/secret.cfb", out + "/index.html");
    std::map<std::string, std::string> sourceBefore = snapshot(source);
    std::map<std::string, std::string> outsideBefore = snapshot(outside);

    morn::all::AllmornCommand command;
    command.action = morn::CommandAction::Run;
    command.threads = (selector & 1) ? 2 : 1;
    command.html = !(selector & 2);
    command.svg = false;
    command.source = source;
    command.outputDir = out;
    morn::all::RescueOutcome outcome = morn::all::rescueDisc(command);
    // A source with nothing to rescue is refused as a whole, writing nothing.
    const bool nothingFound =
        outcome.status == 1 &&
        outcome.message.rfind("no picture archive, item archive or compound file found in ", 0) == 0;
    fuzz::require(outcome.status == 0 || outcome.status == 2 || nothingFound,
                  "the rescue did not end with status 0 or 2, nor found nothing to rescue");
    fuzz::require(snapshot(source) == sourceBefore, "the source changed");
    fuzz::require(snapshot(outside) == outsideBefore, "something outside the output directory changed");
    checkPages(out);
    return 0;
}
