// The text extractor's decoder and escaping sink, shared by the targets that
// decode articles. One instance lives for the whole fuzzing process, as it
// does for the whole run of litmorn; its text and trace go to /dev/null.
#pragma once

#include <cstdint>

#include "lz_decoder.h"
#include "output_buffer.h"
#include "text_output.h"

namespace fuzz {

struct TextHarness {
    morn::Decoder decoder;
    morn::OutputBuffer console;
    morn::OutputBuffer trace;
    morn::TextOutput text{&console, 0};
    morn::ByteSink textSink;  // litmorn's own sink, which the decoder feeds through a count
    int64_t produced = 0;     // bytes the sink received since last reset
};

TextHarness& textHarness();

}  // namespace fuzz
