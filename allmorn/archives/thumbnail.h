// Small pictures for the gallery pages: a JPEG scaled down to fit a square
// of a given side, so that a page of two hundred pictures loads fast.
//
// The picture is decoded with libjpeg's own scaling (1/2, 1/4 or 1/8 while
// that keeps it at least as large as wanted), then averaged down to size
// and encoded again. Damaged, cut-short or absurdly large pictures are
// refused with a reason; memory stays bounded whatever the header says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morn::all {

// The side of the square every thumbnail fits in.
constexpr int kThumbnailSide = 240;

// True when this build can make thumbnails at all.
bool thumbnailsAvailable();

// `jpeg` scaled to fit a square of `maxSide` (kept as it is when it fits
// already, re-encoded), as a JPEG in `thumbnail`; false with `reason` when
// it cannot be. A large picture comes out between half of `maxSide` and
// `maxSide` on its longer side, as the decoder's own scaling falls.
bool makeJpegThumbnail(const uint8_t* jpeg, size_t length, int maxSide, std::vector<uint8_t>& thumbnail,
                       std::string& reason);

// The size in the frame header of a JPEG; false when there is none.
bool jpegSize(const uint8_t* jpeg, size_t length, int& width, int& height);

}  // namespace morn::all
