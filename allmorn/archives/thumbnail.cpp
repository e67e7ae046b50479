// Thumbnails of JPEG pictures; see thumbnail.h.
//
// libjpeg reports errors by calling error_exit, which must not return; here
// it longjmps back to the function that set the jump. Those functions keep
// only plain C objects in their own frames, so a jump skips no destructor:
// what they fill lives in their callers.
#include "thumbnail.h"

namespace morn::all {

bool jpegSize(const uint8_t* jpeg, size_t length, int& width, int& height) {
    if (length < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= length && jpeg[at] == 0xFF) {
        uint8_t marker = jpeg[at + 1];
        size_t segment = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && segment >= 7 && at + 9 <= length) {
            height = jpeg[at + 5] << 8 | jpeg[at + 6];
            width = jpeg[at + 7] << 8 | jpeg[at + 8];
            return width > 0 && height > 0;
        }
        if (marker == 0xDA || segment < 2) return false;
        at += 2 + segment;
    }
    return false;
}

}  // namespace morn::all

#ifdef MORN_HAVE_LIBJPEG

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace morn::all {

namespace {

constexpr JDIMENSION kMaxSide = 30000;
constexpr uint64_t kMaxPixels = 100'000'000;
// libjpeg's own buffers, the whole picture's coefficients for a
// progressive one; larger pictures are refused rather than paged.
constexpr long kMaxLibraryMemory = 256L << 20;
// A progressive picture can hold any number of scans, each a pass over the
// whole picture.
constexpr int kMaxScans = 1000;
constexpr int kQuality = 80;

struct ErrorJump {
    jpeg_error_mgr manager;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
    bool endedEarly = false;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    ErrorJump* error = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are not printed; a picture that ends early is noted, as
// libjpeg goes on with grey where the data is missing.
void noteMessage(j_common_ptr info, int level) {
    ErrorJump* error = reinterpret_cast<ErrorJump*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) error->endedEarly = true;
}

void silence(j_common_ptr) {}

void limitScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        std::snprintf(reinterpret_cast<ErrorJump*>(info->err)->message, JMSG_LENGTH_MAX, "more than %d scans",
                      kMaxScans);
        std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
    }
}

void useErrorJump(ErrorJump& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    error.manager.emit_message = noteMessage;
    error.manager.output_message = silence;
    error.message[0] = '\0';
}

// The picture averaged down to width × height as 8-bit RGB or grey.
struct SmallPicture {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 or 3
    std::vector<uint32_t> sums;
    std::vector<uint32_t> counts;
    std::vector<uint8_t> pixels;
};

// One decoded row into the sums of the small picture; `columnCell` holds
// the small picture's column of every column of the row.
void addRow(SmallPicture& small, const JSAMPLE* row, JDIMENSION width, JDIMENSION height, JDIMENSION y,
            J_COLOR_SPACE space, bool invertedCmyk, const uint32_t* columnCell) {
    size_t smallY = static_cast<size_t>(y) * small.height / height;
    for (JDIMENSION x = 0; x < width; ++x) {
        size_t cell = smallY * small.width + columnCell[x];
        uint32_t* sum = &small.sums[cell * small.components];
        if (space == JCS_CMYK) {
            const JSAMPLE* p = row + x * 4;
            uint32_t k = invertedCmyk ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c) sum[c] += (invertedCmyk ? p[c] : 255 - p[c]) * k / 255;
        } else {
            for (int c = 0; c < small.components; ++c) sum[c] += row[x * small.components + c];
        }
        ++small.counts[cell];
    }
}

// Decodes `jpeg` into `small`; false with `reason` set. Plain C objects
// only in this frame.
bool decodeSmall(const uint8_t* jpeg, size_t length, int maxSide, SmallPicture& small, std::string& reason) {
    jpeg_decompress_struct info;
    ErrorJump error;
    jpeg_progress_mgr progress;
    useErrorJump(error);
    info.err = &error.manager;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        reason = std::string("damaged JPEG: ") + error.message;
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxLibraryMemory;
    progress.progress_monitor = limitScans;
    info.progress = &progress;
    jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        reason = "not a JPEG picture";
        return false;
    }
    JDIMENSION width = info.image_width;
    JDIMENSION height = info.image_height;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<uint64_t>(width) * height > kMaxPixels) {
        jpeg_destroy_decompress(&info);
        reason = "JPEG of absurd size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    JDIMENSION longer = width > height ? width : height;
    info.scale_num = 1;
    info.scale_denom = 1;
    // The decoder's own scaling is nearly free, averaging down after it is
    // not: a thumbnail takes the smallest scale that keeps at least half of
    // `maxSide`, and is averaged down only where that is still too large.
    for (unsigned denominator = 8; denominator > 1 && longer > static_cast<JDIMENSION>(maxSide);
         denominator /= 2) {
        if ((longer + denominator - 1) / denominator >= static_cast<JDIMENSION>((maxSide + 1) / 2)) {
            info.scale_denom = denominator;
            break;
        }
    }
    bool invertedCmyk = false;
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
    } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        info.out_color_space = JCS_CMYK;
        // Adobe's CMYK JPEGs store ink inverted.
        invertedCmyk = info.saw_Adobe_marker;
    } else {
        info.out_color_space = JCS_RGB;
    }
    // A thumbnail is averaged down from the decoded pixels anyway: the fast
    // transform and plain upsampling lose nothing that shows.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JDIMENSION outWidth = info.output_width;
    JDIMENSION outHeight = info.output_height;
    double scale = static_cast<double>(maxSide) / (outWidth > outHeight ? outWidth : outHeight);
    if (scale > 1) scale = 1;
    small.width = static_cast<int>(outWidth * scale + 0.5);
    small.height = static_cast<int>(outHeight * scale + 0.5);
    if (small.width < 1) small.width = 1;
    if (small.height < 1) small.height = 1;
    small.components = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    size_t cells = static_cast<size_t>(small.width) * small.height;
    small.sums.assign(cells * small.components, 0);
    small.counts.assign(cells, 0);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               outWidth * info.output_components, 1);
    auto* columnCell = static_cast<uint32_t*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, outWidth * sizeof(uint32_t)));
    for (JDIMENSION x = 0; x < outWidth; ++x)
        columnCell[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * small.width / outWidth);
    while (info.output_scanline < outHeight) {
        JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1) break;
        addRow(small, row[0], outWidth, outHeight, y, info.out_color_space, invertedCmyk, columnCell);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (error.endedEarly) {
        reason = "the JPEG ends early";
        return false;
    }
    small.pixels.resize(small.sums.size());
    for (size_t cell = 0; cell < cells; ++cell) {
        uint32_t count = small.counts[cell] == 0 ? 1 : small.counts[cell];
        for (int c = 0; c < small.components; ++c) {
            size_t at = cell * small.components + c;
            small.pixels[at] = static_cast<uint8_t>((small.sums[at] + count / 2) / count);
        }
    }
    return true;
}

// The memory libjpeg's destination allocates, freed whatever happens.
struct EncodedBuffer {
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
};

bool encode(const SmallPicture& small, EncodedBuffer& out, std::string& reason) {
    jpeg_compress_struct info;
    ErrorJump error;
    useErrorJump(error);
    info.err = &error.manager;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        reason = std::string("cannot encode the thumbnail: ") + error.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out.bytes, &out.length);
    info.image_width = static_cast<JDIMENSION>(small.width);
    info.image_height = static_cast<JDIMENSION>(small.height);
    info.input_components = small.components;
    info.in_color_space = small.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(small.pixels.data() + static_cast<size_t>(info.next_scanline) *
                                                                      small.width * small.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool thumbnailsAvailable() { return true; }

bool makeJpegThumbnail(const uint8_t* jpeg, size_t length, int maxSide, std::vector<uint8_t>& thumbnail,
                       std::string& reason) {
    thumbnail.clear();
    if (maxSide < 1) {
        reason = "no room for a thumbnail";
        return false;
    }
    SmallPicture small;
    if (!decodeSmall(jpeg, length, maxSide, small, reason)) return false;
    EncodedBuffer encoded;
    bool made = encode(small, encoded, reason);
    if (made) thumbnail.assign(encoded.bytes, encoded.bytes + encoded.length);
    std::free(encoded.bytes);
    return made;
}

}  // namespace morn::all

#else

namespace morn::all {

bool thumbnailsAvailable() { return false; }

bool makeJpegThumbnail(const uint8_t*, size_t, int, std::vector<uint8_t>& thumbnail, std::string& reason) {
    thumbnail.clear();
    reason = "built without libjpeg";
    return false;
}

}  // namespace morn::all

#endif
