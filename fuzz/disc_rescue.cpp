// Fuzz target: a whole rescue of a damaged disc, in memory. The input
// builds a small disc (archives with damaged contents, names in any case,
// files where directories should be), which allmorn rescues on one or two
// threads, with pages or without, into its sink's memory form, and checks
// what a rescue promises: it ends with status 0 or 2 (or finds nothing to
// rescue), it writes its report, every file it writes lies inside the
// output directory, and no page holds markup taken from the data. Nothing touches a disk but the streams of
// compound files, so it runs hundreds of times faster than the same inputs on disk (disc_rescue_on_disk.cpp),
// and reaches deeper. SVG conversion is off: the target is allmorn's own code, not the converter's.
//
// Input: a selector byte (bit 0: two threads, bit 1: no pages), then
// entries of a place byte, a 16-bit little-endian length and that many
// bytes. The place byte picks a directory (low two bits) and a file name
// (the rest).
#include <map>
#include <string>

#include "fuzz_support.h"
#include "memory_source.h"
#include "page_frame.h"
#include "page_paths.h"
#include "rescue_run.h"

namespace {

const char* const kDirectories[] = {"", "A", "A/b", "Disc/DATA"};
const char* const kNames[] = {"pict.idx", "PICT.DAT", "Pict.Dat", "itemloc.dat", "ITEM.DAT",
                              "doc.cfb",  "notes",    "A",        "b",           "sub/pict.idx"};
constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool insideOutput(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string component = path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos)
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t selector = *data++;
    --size;
    morn::test::MemorySource source;
    while (size > 0) {
        uint8_t place = *data++;
        --size;
        size_t length = fuzz::takeLength(data, size);
        std::string directory = kDirectories[place & 3];
        std::string name = kNames[(place >> 2) % (sizeof kNames / sizeof kNames[0])];
        std::string bytes(reinterpret_cast<const char*>(data), length);
        if (name == "doc.cfb" && length >= 8)
            bytes.replace(0, 8, reinterpret_cast<const char*>(kCompoundSignature), 8);
        std::string path = directory.empty() ? name : directory + "/" + name;
        if (!source.hasFile(path)) source.addFile(path, std::move(bytes));
        data += length;
        size -= length;
    }

    morn::all::AllmornCommand command;
    command.action = morn::CommandAction::Run;
    command.threads = (selector & 1) ? 2 : 1;
    command.html = !(selector & 2);
    command.svg = false;
    command.source = "disc";
    command.outputDir = "out";
    std::map<std::string, std::string> files;
    morn::all::RescueOutcome outcome = morn::all::rescueIntoMemory(command, source, files);
    // A source with nothing to rescue is refused as a whole, writing nothing.
    const bool nothingFound =
        outcome.status == 1 &&
        outcome.message.rfind("no picture archive, item archive or compound file found in ", 0) == 0;
    fuzz::require(outcome.status == 0 || outcome.status == 2 || nothingFound,
                  "the rescue did not end with status 0 or 2, nor found nothing to rescue");
    fuzz::require(nothingFound ? files.empty() : files.count("report.txt") == 1, "the report is missing");
    for (const auto& [path, bytes] : files) {
        fuzz::require(insideOutput(path), "a file lies outside the output directory");
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0) {
            // None but the search box's own, at the head of the page.
            const size_t script = bytes.find(
                morn::all::searchScriptElement(morn::all::rootPrefixOf(morn::all::directoryOf(path))));
            fuzz::require(
                bytes.find("<script") == script && bytes.find("<script", script + 1) == std::string::npos,
                "a page holds a script element");
        }
        // The search's data is string literals that nothing ends or breaks.
        if (path.rfind("search/", 0) == 0 && path != morn::all::kSearchScriptPath)
            fuzz::require(
                bytes.find('<') == std::string::npos && bytes.find("\xE2\x80\xA8") == std::string::npos,
                "the search's data holds a \"<\" or a line separator");
    }
    return 0;
}
