// An EMF picture made ready for the SVG converter; see emf_fixup.h.
#include "emf_fixup.h"

#include "article_text.h"

#include <iconv.h>

#include <cstring>
#include <unordered_map>

#include "byte_order.h"
#include "shift_jis.h"

namespace morn::all {

namespace {

constexpr size_t kHeaderBytesAt = 48;    // nBytes: the size of the whole picture
constexpr size_t kHeaderRecordsAt = 52;  // nRecords
// The first record must be at least this long, which also keeps the two header fields above,
// ending at byte 56, inside it when they are rewritten at the end.
constexpr size_t kHeaderMinimumSize = 88;
// Type, size and ihFont take 12 bytes; in the LOGFONTW, five 32-bit fields and three flag bytes
// come before lfCharSet, so it is byte 35 of the record.
constexpr size_t kFontCharsetAt = 12 + 23;        // the LOGFONTW's lfCharSet after ihFont
constexpr uint32_t kFirstStockFont = 0x8000000A;  // OEM_FIXED_FONT
constexpr uint32_t kLastStockFont = 0x80000011;   // DEFAULT_GUI_FONT
constexpr char16_t kReplacement = 0xFFFD;

void putLittleEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

void appendLittleEndian32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    putLittleEndian32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Code page 932 to UTF-16, one character at a time; iconv's state is its
// own, so each picture opens one.
class Cp932Converter {
public:
    Cp932Converter() : converter_(::iconv_open("UTF-16LE", "CP932")) {}
    ~Cp932Converter() {
        // A failed iconv_open gives no descriptor to close.
        if (usable()) ::iconv_close(converter_);
    }
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    bool usable() const { return converter_ != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }

    // The UTF-16 units of one character of `length` bytes; U+FFFD where it
    // has none.
    void convert(const uint8_t* bytes, size_t length, std::u16string& units) {
        char out[8];
        size_t produced = convertCharacter(converter_, bytes, length, out, sizeof out);
        // Less than one whole UTF-16 unit means that the conversion gave nothing, so the character
        // still leaves one visible unit and its spacing has something to belong to.
        if (produced < 2) {
            units.push_back(kReplacement);
            return;
        }
        for (size_t at = 0; at + 1 < produced; at += 2) {
            units.push_back(static_cast<char16_t>(readLittleEndian16(reinterpret_cast<uint8_t*>(out) + at)));
        }
    }

private:
    iconv_t converter_;
};

// Where a text record keeps its string and spacing, checked against its
// size.
struct TextLayout {
    uint32_t count = 0;
    uint32_t stringOffset = 0;
    uint32_t spacingOffset = 0;  // 0 when there is no spacing array
    size_t spacingPerCharacter = 1;
};

bool readTextLayout(const uint8_t* record, uint32_t size, size_t unitSize, TextLayout& layout) {
    // Until this holds, the fixed fields read below might lie past the end of the record.
    if (size < kTextRecordFixedSize) return false;
    layout.count = readLittleEndian32(record + kTextCountAt);
    layout.stringOffset = readLittleEndian32(record + kTextStringOffsetAt);
    layout.spacingOffset = readLittleEndian32(record + kTextSpacingOffsetAt);
    layout.spacingPerCharacter = (readLittleEndian32(record + kTextOptionsAt) & kEtoPdy) != 0 ? 2 : 1;
    // An empty string passes with its offsets unchecked; appendWideText then reads neither string
    // nor spacing.
    if (layout.count == 0) return true;
    // Widened to 64 bits so that the products below cannot wrap. Each offset is compared with the
    // size before it is subtracted from it, so the differences cannot wrap either.
    uint64_t count = layout.count;
    if (layout.stringOffset < kTextRecordFixedSize || layout.stringOffset > size ||
        count * unitSize > size - layout.stringOffset)
        return false;
    if (layout.spacingOffset == 0) return true;
    // Each entry is 4 bytes, one per character or two with kEtoPdy: 5 characters with both axes
    // need 5 * 4 * 2 = 40 bytes after the offset.
    return layout.spacingOffset >= kTextRecordFixedSize && layout.spacingOffset <= size &&
           count * 4 * layout.spacingPerCharacter <= size - layout.spacingOffset;
}

// EMR_EXTTEXTOUTA in code page 932 as EMR_EXTTEXTOUTW: the fixed part
// kept, the string and the spacing array after it.
void appendWideText(const uint8_t* record, const TextLayout& layout, Cp932Converter& converter,
                    std::vector<uint8_t>& out) {
    std::u16string units;
    std::vector<uint32_t> spacing;
    const uint8_t* text = record + layout.stringOffset;
    const size_t perCharacter = layout.spacingPerCharacter;
    for (size_t at = 0; at < layout.count;) {
        // A lead byte that is the last byte of the string has no partner; it is converted alone
        // and becomes U+FFFD.
        size_t length = isLeadByte(text[at]) && at + 1 < layout.count ? 2 : 1;
        size_t before = units.size();
        converter.convert(text + at, length, units);
        if (layout.spacingOffset != 0) {
            // The character's advance is the sum of its bytes'; any further
            // unit of it advances by nothing.
            for (size_t axis = 0; axis < perCharacter; ++axis) {
                uint32_t sum = 0;
                for (size_t byte = 0; byte < length; ++byte) {
                    // The source array has an entry, or an x and y couple, for each byte. For a
                    // pair at byte 3 with two axes, the y advances are entries 3 * 2 + 1 = 7 and 4
                    // * 2 + 1 = 9. A pair whose bytes advance by 6 and 6 thus gets 12.
                    sum += readLittleEndian32(record + layout.spacingOffset +
                                              ((at + byte) * perCharacter + axis) * 4);
                }
                spacing.push_back(sum);
            }
            // The wide record needs spacing for each UTF-16 unit, not each character, so the units
            // after a character's first get zeros to keep the two arrays in step.
            for (size_t extra = before + 1; extra < units.size(); ++extra) {
                spacing.insert(spacing.end(), perCharacter, 0);
            }
        }
        at += length;
    }
    // Rounded up to a multiple of 4, so that the spacing array after the string stays aligned: 3
    // units are 6 bytes and take (6 + 3) & ~3 = 8.
    size_t stringBytes = (units.size() * 2 + 3) & ~size_t{3};
    size_t size = kTextRecordFixedSize + stringBytes + spacing.size() * 4;
    size_t start = out.size();
    out.insert(out.end(), record, record + kTextRecordFixedSize);
    // The zero fill also supplies the padding after the last unit.
    out.resize(start + kTextRecordFixedSize + stringBytes, 0);
    for (size_t i = 0; i < units.size(); ++i) {
        out[start + kTextRecordFixedSize + i * 2] = static_cast<uint8_t>(units[i]);
        out[start + kTextRecordFixedSize + i * 2 + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    for (uint32_t advance : spacing) appendLittleEndian32(out, advance);
    // Taken only after the last append, since growing the vector may move its bytes. The fields
    // that the conversion changes are then overwritten in the copied fixed part; the others stay
    // as they were in the source record.
    uint8_t* written = out.data() + start;
    putLittleEndian32(written, kEmrExtTextOutW);
    putLittleEndian32(written + 4, static_cast<uint32_t>(size));
    putLittleEndian32(written + kTextCountAt, static_cast<uint32_t>(units.size()));
    putLittleEndian32(written + kTextStringOffsetAt, units.empty() ? 0 : kTextRecordFixedSize);
    putLittleEndian32(written + kTextSpacingOffsetAt,
                      spacing.empty() ? 0 : static_cast<uint32_t>(kTextRecordFixedSize + stringBytes));
}

// Kinds other than fonts matter too: a new pen or brush may take over a handle that used to be a
// font's, and FontState must then forget that font.
bool createsObject(uint32_t type) {
    switch (type) {
        case kEmrCreatePen:
        case kEmrCreateBrushIndirect:
        case kEmrCreatePalette:
        case kEmrExtCreateFontIndirectW:
        case kEmrCreateMonoBrush:
        case kEmrCreateDibPatternBrushPt:
        case kEmrExtCreatePen:
            return true;
        default:
            return false;
    }
}

// Which font is selected: whether it is Shift-JIS, by object handle, and
// as SaveDC kept it.
struct FontState {
    // False marks a font of another charset; a handle that is absent is not known as a font at
    // all.
    std::unordered_map<uint32_t, bool> shiftJisByHandle;  // fonts only
    bool selectedIsShiftJis = false;
    std::vector<bool> saved;

    void created(uint32_t type, const uint8_t* record, uint32_t size) {
        uint32_t handle = readLittleEndian32(record + 8);
        // The size test keeps the charset byte inside the record. A font record too short to hold
        // it is treated like a non-font, and its handle is forgotten.
        if (type == kEmrExtCreateFontIndirectW && size > kFontCharsetAt) {
            shiftJisByHandle[handle] = record[kFontCharsetAt] == kShiftJisCharset;
        } else {
            shiftJisByHandle.erase(handle);
        }
    }

    void selected(uint32_t handle) {
        // Stock fonts have no creation record in the picture, so they are recognised by their
        // handles and count as not Shift-JIS.
        if (handle >= kFirstStockFont && handle <= kLastStockFont) {
            selectedIsShiftJis = false;
            return;
        }
        auto font = shiftJisByHandle.find(handle);
        // Selecting a pen, a brush or an unknown handle leaves the current font in force, so the
        // flag keeps its value.
        if (font != shiftJisByHandle.end()) selectedIsShiftJis = font->second;
    }

    // RestoreDC: a negative number counts back from the latest save, a
    // positive one names a save from the first; anything else is ignored,
    // as GDI fails it.
    void restored(int32_t which) {
        size_t depth = saved.size();
        size_t keep;
        // Negated in 64 bits because the lowest 32-bit value has no positive counterpart. With
        // three saves, -1 gives keep = 2, the latest, and -3 gives 0, the first; on the positive
        // side, 1 also gives 0.
        if (which < 0 && static_cast<uint64_t>(-static_cast<int64_t>(which)) <= depth) {
            keep = depth - static_cast<size_t>(-static_cast<int64_t>(which));
        } else if (which > 0 && static_cast<uint64_t>(which) <= depth) {
            keep = static_cast<size_t>(which) - 1;
        } else {
            return;
        }
        // The state is read before the list is cut, because the cut drops the restored save itself
        // along with every later one.
        selectedIsShiftJis = saved[keep];
        saved.resize(keep);
    }
};

}  // namespace

// Copies the picture record by record in one pass, following font selection on the way so that
// each narrow text record is judged by the font in force at that point. On false, `reason` is set
// and `fixed` may hold part of a picture, which must not be used.
bool fixupEmf(const uint8_t* emf, size_t length, std::vector<uint8_t>& fixed, std::string& reason) {
    fixed.clear();
    fixed.reserve(length + 16);
    FontState fonts;
    Cp932Converter converter;
    uint32_t records = 0;
    size_t at = 0;
    for (bool first = true;; first = false) {
        // The subtraction cannot wrap, since no record is accepted that reaches past the end. A
        // chain that runs out without an end record also stops here.
        if (length - at < 8) {
            reason = "EMF record chain is cut short";
            return false;
        }
        const uint8_t* record = emf + at;
        uint32_t type = readLittleEndian32(record);
        uint32_t size = readLittleEndian32(record + 4);
        // The minimum of 8 covers the type and size fields and makes every step move forward; a
        // size of 0 would otherwise loop on the same record forever.
        if (size < 8 || size % 4 != 0 || size > length - at) {
            reason = "EMF record of a bad size";
            return false;
        }
        if (first && (type != kEmrHeader || size < kHeaderMinimumSize)) {
            reason = "not an EMF picture";
            return false;
        }
        // Advanced and counted before the branches, because a converted text record leaves the
        // loop body early.
        at += size;
        ++records;
        if (type == kEmrExtTextOutA || type == kEmrExtTextOutW) {
            TextLayout layout;
            // Wide records are checked as well, although they are copied unchanged, so a bad
            // layout in either kind rejects the whole picture.
            if (!readTextLayout(record, size, type == kEmrExtTextOutA ? 1 : 2, layout)) {
                reason = "EMF text record points outside itself";
                return false;
            }
            // Narrow text under any other font, or without a code page 932 converter, falls
            // through and is copied as it is.
            if (type == kEmrExtTextOutA && fonts.selectedIsShiftJis && converter.usable()) {
                appendWideText(record, layout, converter, fixed);
                continue;
            }
        } else if (size >= 12) {
            // All four steps read a handle or a save number at byte 8, hence the 12-byte minimum;
            // shorter records are only copied.
            if (createsObject(type)) fonts.created(type, record, size);
            if (type == kEmrDeleteObject) fonts.shiftJisByHandle.erase(readLittleEndian32(record + 8));
            if (type == kEmrSelectObject) fonts.selected(readLittleEndian32(record + 8));
            if (type == kEmrRestoreDc) fonts.restored(static_cast<int32_t>(readLittleEndian32(record + 8)));
        }
        // Outside the 12-byte branch because a SaveDC record is just its type and size, 8 bytes.
        if (type == kEmrSaveDc) fonts.saved.push_back(fonts.selectedIsShiftJis);
        fixed.insert(fixed.end(), record, record + size);
        if (first) {
            // A whole 12-byte record of type, size and handle, placed straight after the header so
            // that it comes before anything is drawn. White is also the brush a GDI device context
            // starts with.
            appendLittleEndian32(fixed, kEmrSelectObject);
            appendLittleEndian32(fixed, 12);
            appendLittleEndian32(fixed, kStockWhiteBrush);
            // The added record counts towards nRecords; a converted text record replaces its
            // source one for one and needs no such step.
            ++records;
        }
        // Bytes after the end record are not copied.
        if (type == kEmrEof) break;
    }
    // Only now are the totals known: the added selection and the converted texts change the byte
    // size, so the header values copied from the source no longer fit.
    putLittleEndian32(fixed.data() + kHeaderBytesAt, static_cast<uint32_t>(fixed.size()));
    putLittleEndian32(fixed.data() + kHeaderRecordsAt, records);
    return true;
}

}  // namespace morn::all
