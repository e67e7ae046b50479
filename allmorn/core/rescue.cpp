// One rescue as its steps share it; see rescue.h.
#include "rescue.h"

#include <cstring>

#include "output_tree.h"

namespace morn::all {

bool stopAsked(Rescue& rescue) {
    const int signalNumber = interruptionSignal();
    if (signalNumber != 0 && !rescue.report.interrupted) {
        rescue.report.interrupted = true;
        rescue.report.interruptedBy = ::strsignal(signalNumber);
    }
    return signalNumber != 0;
}

}  // namespace morn::all
