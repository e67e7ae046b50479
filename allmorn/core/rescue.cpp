// One rescue as its steps share it; see rescue.h.
#include "rescue.h"

#include <cstring>

#include "output_tree.h"

namespace morn::all {

// Each call that finds the file cut short adds a failure, so call it once per file. A file that is
// not open gives false and adds nothing.
bool reportCutShort(Rescue& rescue, const std::string& path, const SourceFile& file,
                    const std::string& consequence) {
    if (!file.isOpen() || !file.cutShort()) return false;
    rescue.report.failures.add(path + " is cut short: " + groupedNumber(file.region.length) + " of " +
                               groupedNumber(file.recordedSize) + " bytes on the disc" + consequence);
    return true;
}

bool stopAsked(Rescue& rescue) {
    const int signalNumber = interruptionSignal();
    // Exports ask again after each item, so only the first call that sees a signal records its
    // name.
    if (signalNumber != 0 && !rescue.report.interrupted) {
        rescue.report.interrupted = true;
        rescue.report.interruptedBy = ::strsignal(signalNumber);
    }
    return signalNumber != 0;
}

}  // namespace morn::all
