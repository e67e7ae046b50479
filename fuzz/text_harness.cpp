#include "text_harness.h"

#include <fcntl.h>

#include "text_dictionary.h"

namespace fuzz {

namespace {

// Counts the bytes on their way to litmorn's sink and passes each run on
// in the one call the decoder made, so the escaping runs a symbol at a
// time, as it does in litmorn.
void countAndPrint(void* context, const uint8_t* bytes, size_t count) {
    auto* run = static_cast<TextHarness*>(context);
    run->produced += static_cast<int64_t>(count);
    run->textSink.putBytes(run->textSink.context, bytes, count);
}

void countAndPrintByte(void* context, uint8_t byte) { countAndPrint(context, &byte, 1); }

}  // namespace

TextHarness& textHarness() {
    static TextHarness* instance = [] {
        auto* made = new TextHarness;
        made->console.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->trace.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        made->textSink = morn::textSink(made->text);
        made->decoder.settings = morn::DecoderSettings{
            morn::kTextWindow, morn::ByteSink{countAndPrintByte, made, nullptr, countAndPrint}, &made->trace};
        return made;
    }();
    return *instance;
}

}  // namespace fuzz
