#include "text_harness.h"

#include <fcntl.h>

#include "text_dictionary.h"

namespace fuzz {

namespace {

// Counts the bytes on their way to the escaping sink.
void countAndPrint(void* context, uint8_t byte) {
    auto* run = static_cast<TextHarness*>(context);
    ++run->produced;
    morn::textPutByte(&run->text, byte);
}

}  // namespace

TextHarness& textHarness() {
    static TextHarness* instance = [] {
        auto* made = new TextHarness;
        made->console.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->trace.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->decoder.settings =
            morn::DecoderSettings{morn::kTextWindow, morn::ByteSink{countAndPrint, made}, &made->trace};
        return made;
    }();
    return *instance;
}

}  // namespace fuzz
