// An EMF picture made ready for the SVG converter: the record chain is
// checked, and what the converter would draw otherwise than the system the
// pictures were made on is rewritten into records it draws right.
//
// - Text in 8-bit records (EMR_EXTTEXTOUTA) drawn with a Shift-JIS font
//   (LOGFONT charset 128) becomes UTF-16 text (EMR_EXTTEXTOUTW): the
//   converter reads 8-bit text as Latin-1 and would garble it. The spacing
//   array is merged per character, so a double-byte character keeps the
//   advance of its two bytes. Text drawn with any other font stays as it is.
// - GDI starts every device context with the white stock brush; the
//   converter starts with none and fills such shapes black. A selection of
//   WHITE_BRUSH right after the header gives the picture GDI's start.
//
// Every count and offset is checked against its record; a picture whose
// chain or text records point outside themselves is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morn::all {

// Record types used here (the values of the EMF format).
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrSaveDc = 33;
constexpr uint32_t kEmrRestoreDc = 34;
constexpr uint32_t kEmrSelectObject = 37;
constexpr uint32_t kEmrCreatePen = 38;
constexpr uint32_t kEmrCreateBrushIndirect = 39;
constexpr uint32_t kEmrDeleteObject = 40;
constexpr uint32_t kEmrCreatePalette = 49;
constexpr uint32_t kEmrExtCreateFontIndirectW = 82;
constexpr uint32_t kEmrExtTextOutA = 83;
constexpr uint32_t kEmrExtTextOutW = 84;
constexpr uint32_t kEmrCreateMonoBrush = 93;
constexpr uint32_t kEmrCreateDibPatternBrushPt = 94;
constexpr uint32_t kEmrExtCreatePen = 95;

constexpr uint32_t kStockWhiteBrush = 0x80000000;
constexpr uint8_t kShiftJisCharset = 128;

// The record layout of EMR_EXTTEXTOUTA/W up to the text: bounds, graphics
// mode, scales, then the EMRTEXT (reference point, count, string offset,
// options, rectangle, spacing offset).
constexpr size_t kTextRecordFixedSize = 76;
constexpr size_t kTextCountAt = 44;
constexpr size_t kTextStringOffsetAt = 48;
constexpr size_t kTextOptionsAt = 52;
constexpr size_t kTextSpacingOffsetAt = 72;
constexpr uint32_t kEtoPdy = 0x2000;  // the spacing array holds x and y per character

// `emf` rewritten as above into `fixed`; false with `reason` when the
// picture is refused.
bool fixupEmf(const uint8_t* emf, size_t length, std::vector<uint8_t>& fixed, std::string& reason);

}  // namespace morn::all
