// The text of "report.txt"; see report.h.
#include "report.h"

namespace morn::all {

namespace {

// Builds the report as one string from top to bottom, out of titled lists whose entries are
// indented by two spaces. The lists of what was found, written and failed appear even when empty,
// with "none" below the title, while the other lists are left out when they have no entries. The
// report itself is not changed, so its text can be built again after more was recorded.
void section(std::string& text, const char* title, const std::vector<std::string>& lines) {
    text += title;
    text += '\n';
    if (lines.empty()) text += "  none\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
}

}  // namespace

std::string Report::text() const {
    std::string text = "allmorn report\nsource: " + source + "\n\n";
    section(text, "Found:", found);
    section(text, "Written:", written);
    // Exactly 1 takes the singular, so an empty run reads "0 files, 0 bytes".
    text += "  in all " + std::to_string(filesWritten) + (filesWritten == 1 ? " file, " : " files, ") +
            std::to_string(bytesWritten) + (bytesWritten == 1 ? " byte\n" : " bytes\n");
    if (earlierFilesRemoved != 0) {
        text += "  removed " + std::to_string(earlierFilesRemoved) +
                (earlierFilesRemoved == 1 ? " file" : " files") +
                " that the earlier rescue in this directory wrote and this one did not\n";
    }
    if (!notes.empty()) section(text, "Notes:", notes);
    if (!problems.empty()) section(text, "Not scanned:", problems);
    if (!withoutSvg.empty()) {
        // The joined title is a temporary that lives until the call returns, so the pointer from
        // c_str() stays valid throughout.
        section(text, ("EMF pictures without SVG (" + std::to_string(withoutSvg.size()) + "):").c_str(),
                withoutSvg);
    }
    if (stopped) text += "\nThe run stopped: " + stopMessage + "\n";
    if (interrupted) {
        text += "\nThe run was interrupted (" + interruptedBy +
                "): what is listed above was written; run allmorn again to finish the rescue.\n";
    }
    text += "\n";
    section(text, ("Failed (" + std::to_string(failures.size()) + "):").c_str(), failures);
    return text;
}

}  // namespace morn::all
