// The text of "report.txt"; see report.h.
#include "report.h"

#include "shown_name.h"

namespace morn::all {

namespace {

// How the lines of a section come: as they were made, with names from the
// disc in them as they are there, or with those names shown already.
enum class Names { kRaw, kShown };

// The title goes in as given, while each line passes through shownName unless the caller says
// kShown. Escaping a line twice would spoil it: shownName writes a backslash as \x5c, so a name
// already shown as A\x0aB would come out as A\x5cx0aB.
void section(std::string& text, const char* title, const std::vector<std::string>& lines,
             Names names = Names::kRaw) {
    text += title;
    text += '\n';
    if (lines.empty()) text += "  none\n";
    for (const std::string& line : lines)
        text += "  " + (names == Names::kRaw ? shownName(line) : line) + "\n";
}

}  // namespace

// Exactly 1 takes `one`; 0 takes `many`, as in "0 files".
std::string plural(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string groupedNumber(uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t at = 0; at < digits.size(); ++at) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: in 83072 that is at 2, with three left, giving 83,072. Without the check on `at`,
        // 123456 would begin with a comma.
        if (at != 0 && (digits.size() - at) % 3 == 0) grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

std::string Report::text() const {
    std::string text = std::string(kReportOpening) + shownName(source) + "\n\n";
    section(text, "Found:", found);
    section(text, "Written:", written);
    text += "  in all " + plural(filesWritten, "file", "files") + ", " +
            plural(bytesWritten, "byte", "bytes") + "\n";
    if (earlierFilesRemoved != 0) {
        text += "  removed " + plural(earlierFilesRemoved, "file", "files") +
                " that the earlier rescue in this directory wrote and this one did not\n";
    }
    if (!notes.empty()) section(text, "Notes:", notes);
    if (!discFaults.empty()) section(text, "Damaged disc:", discFaults, Names::kShown);
    if (!problems.empty()) section(text, "Not scanned:", problems);
    if (!withoutSvg.empty()) {
        // The heading gives `count`, which includes lines past the limit per archive, so it can
        // exceed the lines listed below it. The temporary string behind c_str() lives until
        // section returns.
        section(text, ("EMF pictures without SVG (" + std::to_string(withoutSvg.count) + "):").c_str(),
                withoutSvg.shown());
    }
    if (!unresolvedReferences.empty()) {
        section(
            text,
            ("References to no one article (" + std::to_string(unresolvedReferences.count) + "):").c_str(),
            unresolvedReferences.shown());
    }
    if (!otherFiles.empty()) {
        section(text, ("Other files (" + std::to_string(otherFiles.count) + "):").c_str(),
                otherFiles.shown());
    }
    if (stopped) text += "\nThe run stopped: " + shownName(stopMessage) + "\n";
    if (interrupted) {
        text += "\nThe run was interrupted (" + interruptedBy +
                "): what is listed above was written; run allmorn again to finish the rescue.\n";
    }
    text += "\n";
    // Failures come last and, unlike the optional sections above, are printed even when there are
    // none, as "Failed (0):" and "none".
    section(text, ("Failed (" + std::to_string(failures.count) + "):").c_str(), failures.shown());
    return text;
}

}  // namespace morn::all
