// EMF pictures made ready for the converter (emf_fixup.h) and converted
// (svg.h): Shift-JIS text, the default brush, damaged records.
#include <gtest/gtest.h>

#include <cstring>

#include "allmorn_test_support.h"
#include "byte_order.h"
#include "emf_fixup.h"
#include "svg.h"

namespace morn::all {
namespace {

// "東京都（A）" in code page 932.
const std::string kTokyoCp932 = "\x93\x8c\x8b\x9e\x93\x73\x81\x69\x41\x81\x6a";
// The same six characters as kTokyoCp932, which takes 11 bytes: five pairs and the single-byte A.
const std::string kTokyoUtf8 = "東京都（A）";

// Follows the size field of each record, at byte 4, without checking it. Only for sound pictures:
// a size of zero would never advance.
size_t recordCount(const std::vector<uint8_t>& emf) {
    size_t count = 0;
    for (size_t at = 0; at + 8 <= emf.size(); at += readLittleEndian32(emf.data() + at + 4)) ++count;
    return count;
}

// Writes an EMF record by record; picture() gives the whole file with the
// header's size and count filled in.
class EmfWriter {
public:
    EmfWriter() {
        // 22 words make the 88 bytes given as the record's size. An index here is a byte offset
        // divided by four, so words 12 and 13, left zero for now, are the bytes 48 and 52 that
        // picture() fills in.
        std::vector<uint32_t> header(22, 0);
        header[0] = kEmrHeader;
        header[1] = 88;
        header[4] = header[5] = 200;   // bounds, device units
        header[8] = header[9] = 5000;  // frame, 0.01 mm
        header[10] = 0x464D4520;       // " EMF"
        header[11] = 0x10000;
        header[14] = 10;                      // object handles, the first kept for the device
        header[18] = 1024, header[19] = 768;  // device size in pixels
        header[20] = 320, header[21] = 240;   // and in millimetres
        words(header);
    }

    void record(uint32_t type, std::vector<uint32_t> fields) {
        // The size is worked out before the insertion, so fields.size() still counts the payload
        // alone; the 8 stands for type and size themselves. A select with its one handle gives 12
        // bytes.
        fields.insert(fields.begin(), {type, static_cast<uint32_t>(8 + fields.size() * 4)});
        words(fields);
    }
    void raw(const std::string& bytes) { bytes_ += bytes; }

    // EMR_EXTCREATEFONTINDIRECTW: a LOGFONTW of height 20 with `charset`.
    void createFont(uint32_t handle, uint8_t charset) {
        // One word of handle and 23 of LOGFONTW; with type and size the record is 104 bytes long,
        // a length the test of damaged records counts on.
        std::vector<uint32_t> fields(1 + 23, 0);
        fields[0] = handle;
        // A negative height in a LOGFONTW asks for the height of the characters, not of the whole
        // cell.
        fields[1] = static_cast<uint32_t>(-20);
        fields[5] = 400;
        // The four one-byte members share a word that is written low byte first, so the charset,
        // the last of them, belongs in the top byte.
        fields[6] = static_cast<uint32_t>(charset) << 24;  // italic, underline, strike-out, charset
        record(kEmrExtCreateFontIndirectW, fields);
    }
    void select(uint32_t handle) { record(kEmrSelectObject, {handle}); }
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        record(43, {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)});
    }
    // EMR_EXTTEXTOUTA of `text` with every byte advancing by 10.
    void textA(const std::string& text) {
        // These 17 words and the 8 bytes of type and size come to 76 bytes. The string follows
        // directly, so the offset in fields[10] is right only while kTextRecordFixedSize is that
        // same length.
        std::vector<uint32_t> fields(17, 0);
        fields[2] = fields[3] = 100;  // bounds
        fields[4] = 1;                // GM_COMPATIBLE
        float scale = 1;
        // The scales are stored as the bits of a float, which a conversion to uint32_t would turn
        // into the integer 1.
        std::memcpy(&fields[5], &scale, 4);
        std::memcpy(&fields[6], &scale, 4);
        fields[7] = 10, fields[8] = 50;  // reference point
        fields[9] = static_cast<uint32_t>(text.size());
        fields[10] = kTextRecordFixedSize;
        // Rounded up to whole words, since records are multiples of four bytes. The 11 bytes of
        // kTokyoCp932 take 3 words, so the spacing starts 12 bytes after the string, while the
        // count in fields[9] stays 11.
        size_t stringWords = (text.size() + 3) / 4;
        fields[16] = static_cast<uint32_t>(kTextRecordFixedSize + stringWords * 4);
        std::string padded = text;
        padded.resize(stringWords * 4, '\0');
        for (size_t i = 0; i < stringWords; ++i)
            fields.push_back(readLittleEndian32(reinterpret_cast<const uint8_t*>(padded.data()) + i * 4));
        // One advance per byte, not per character: a two-byte character owns two entries of 10,
        // which the fixup has to add up to 20.
        fields.insert(fields.end(), text.size(), 10);
        record(kEmrExtTextOutA, fields);
    }

    std::vector<uint8_t> picture() const {
        // The end record goes into a copy, so the writer stays open and picture() can be called
        // again with the same result, as several tests do.
        EmfWriter whole = *this;
        // The last word of an end record repeats its size: 8 bytes of type and size and three
        // words make 20.
        whole.record(kEmrEof, {0, 16, 20});
        std::vector<uint8_t> out(whole.bytes_.begin(), whole.bytes_.end());
        // Patched only after the end record is in, as both the size and the count include it.
        putWord(out, 48, static_cast<uint32_t>(out.size()));
        putWord(out, 52, static_cast<uint32_t>(recordCount(out)));
        return out;
    }

    // Overwrites four bytes in place, low byte first, with no check of the range. It is public and
    // static so that a test can also damage a finished picture with it.
    static void putWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    void words(const std::vector<uint32_t>& values) {
        for (uint32_t value : values) {
            // Written byte by byte, so the file is little-endian whatever the host's byte order.
            for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i)));
        }
    }
    std::string bytes_;
};

struct Record {
    uint32_t type;
    std::vector<uint8_t> bytes;
};

// Cuts the picture into copies of its records, type and size included, so offsets within a record
// apply to `bytes` unchanged. Sizes are taken as they stand: pass only pictures built by EmfWriter
// or accepted by fixupEmf.
std::vector<Record> recordsOf(const std::vector<uint8_t>& emf) {
    std::vector<Record> records;
    for (size_t at = 0; at + 8 <= emf.size();) {
        uint32_t size = readLittleEndian32(emf.data() + at + 4);
        records.push_back({readLittleEndian32(emf.data() + at),
                           std::vector<uint8_t>(emf.begin() + at, emf.begin() + at + size)});
        at += size;
    }
    return records;
}

std::vector<uint8_t> fixedOrFail(const std::vector<uint8_t>& emf) {
    std::vector<uint8_t> fixed;
    std::string reason;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. After a failure the caller goes on with whatever `fixed` holds.
    EXPECT_TRUE(fixupEmf(emf.data(), emf.size(), fixed, reason)) << reason;
    return fixed;
}

// The UTF-16 text and spacing of an EMR_EXTTEXTOUTW record.
std::u16string wideText(const Record& record) {
    const uint8_t* bytes = record.bytes.data();
    uint32_t count = readLittleEndian32(bytes + kTextCountAt);
    // The offset counts from the start of the record, not from the end of its fixed part; the
    // spacing offset does the same.
    uint32_t offset = readLittleEndian32(bytes + kTextStringOffsetAt);
    std::u16string text;
    for (uint32_t i = 0; i < count; ++i) text.push_back(char16_t(readLittleEndian16(bytes + offset + 2 * i)));
    return text;
}

// `count` is the number of UTF-16 units expected; it is not compared with the record's own count.
std::vector<uint32_t> spacingOf(const Record& record, size_t count) {
    const uint8_t* bytes = record.bytes.data();
    uint32_t offset = readLittleEndian32(bytes + kTextSpacingOffsetAt);
    std::vector<uint32_t> spacing;
    for (size_t i = 0; i < count; ++i) spacing.push_back(readLittleEndian32(bytes + offset + 4 * i));
    return spacing;
}

TEST(EmfFixup, ShiftJisTextBecomesWideTextWithMergedSpacing) {
    EmfWriter emf;
    emf.createFont(1, kShiftJisCharset);
    emf.select(1);
    emf.textA(kTokyoCp932);
    std::vector<uint8_t> fixed = fixedOrFail(emf.picture());
    std::vector<Record> records = recordsOf(fixed);
    ASSERT_EQ(records.size(), 6u);  // header, white brush, font, select, text, end
    EXPECT_EQ(readLittleEndian32(fixed.data() + 48), fixed.size());
    EXPECT_EQ(readLittleEndian32(fixed.data() + 52), 6u);
    EXPECT_EQ(records[1].type, kEmrSelectObject);
    EXPECT_EQ(readLittleEndian32(records[1].bytes.data() + 8), kStockWhiteBrush);
    const Record& text = records[4];
    ASSERT_EQ(text.type, kEmrExtTextOutW);
    EXPECT_EQ(wideText(text), u"東京都（A）");
    // Each pair of advances is merged, 10 + 10 = 20, and the single-byte A in fifth place keeps
    // its 10.
    EXPECT_EQ(spacingOf(text, 6), (std::vector<uint32_t>{20, 20, 20, 20, 10, 20}));
    // Everything before the text is kept: bounds, mode, scales, reference point.
    std::vector<uint8_t> original = recordsOf(emf.picture())[3].bytes;
    EXPECT_TRUE(std::equal(original.begin() + 8, original.begin() + kTextCountAt, text.bytes.begin() + 8));
}

// Only text drawn with a Shift-JIS font is converted: the font selected by
// handle, deleted, or replaced by another object at the same handle.
TEST(EmfFixup, FollowsTheSelectedFont) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*draw)(EmfWriter&);
        bool converted;
    };
    const Case cases[] = {
        {"another charset", [](EmfWriter& e) { e.createFont(1, 0), e.select(1); }, false},
        {"no font selected", [](EmfWriter& e) { e.createFont(1, kShiftJisCharset); }, false},
        {"other font selected later",
         [](EmfWriter& e) {
             e.createFont(1, kShiftJisCharset), e.createFont(2, 0), e.select(1), e.select(2);
         },
         false},
        {"stock font selected later",
         [](EmfWriter& e) { e.createFont(1, kShiftJisCharset), e.select(1), e.select(0x8000000D); }, false},
        {"brush selected later",
         [](EmfWriter& e) { e.createFont(1, kShiftJisCharset), e.select(1), e.select(0x80000004); }, true},
        {"handle reused by a pen",
         [](EmfWriter& e) {
             // Handle 1 names a font first and a pen afterwards. If the deleted font were still
             // remembered under that handle, selecting the pen would wrongly turn conversion on.
             e.createFont(1, kShiftJisCharset), e.record(kEmrDeleteObject, {1});
             e.record(kEmrCreatePen, {1, 0, 1, 0, 0}), e.select(1);
         },
         false},
        {"restored after a save",
         [](EmfWriter& e) {
             e.createFont(1, kShiftJisCharset), e.createFont(2, 0), e.select(1), e.record(kEmrSaveDc, {});
             // A restore to -1 goes back to the latest saved state, where font 1 was selected; the
             // selection of font 2 made after the save must be undone with it.
             e.select(2), e.record(kEmrRestoreDc, {static_cast<uint32_t>(-1)});
         },
         true},
    };
    for (const Case& c : cases) {
        EmfWriter emf;
        c.draw(emf);
        emf.textA(kTokyoCp932);
        std::vector<Record> records = recordsOf(fixedOrFail(emf.picture()));
        // The text is the last record before the end record, however many records the case draws.
        const Record& text = records[records.size() - 2];
        EXPECT_EQ(text.type, c.converted ? kEmrExtTextOutW : kEmrExtTextOutA) << c.what;
        if (!c.converted) {
            // The original has no inserted brush and so one record fewer, which puts its text at
            // size() - 3 of the fixed count. An unconverted text has to come through byte for
            // byte.
            EXPECT_EQ(text.bytes, recordsOf(emf.picture())[records.size() - 3].bytes) << c.what;
        }
    }
}

TEST(EmfFixup, RefusesDamagedChainsAndTextRecordsPointingOutside) {
    EmfWriter good;
    good.createFont(1, kShiftJisCharset);
    good.select(1);
    good.textA(kTokyoCp932);
    const std::vector<uint8_t> picture = good.picture();
    // Where the text record starts: after the header (88), the font (104) and the select (12), at
    // byte 204. The font's size field, damaged by the first cases, is at 88 + 4.
    const size_t text = 88 + 104 + 12;
    struct Case {
        const char* what;
        size_t at;
        // Values near the top of the 32-bit range check the arithmetic as well: 0xFFFFFFF0 plus a
        // small length wraps round to a small number and would pass a careless comparison. In the
        // last case the spacing starts 8 bytes late, so its 11 entries, 44 bytes, run 8 bytes past
        // the record.
        uint32_t value;
    };
    const Case cases[] = {
        {"record size beyond the end", 88 + 4, 0x10000},
        {"record size not a multiple of four", 88 + 4, 106},
        {"record size zero", 88 + 4, 0},
        {"not a header first", 0, 2},
        {"count beyond the record", text + kTextCountAt, 1000},
        {"huge count", text + kTextCountAt, 0xFFFFFFFF},
        {"string offset beyond the record", text + kTextStringOffsetAt, 0xFFFFFFF0},
        {"string offset inside the fixed part", text + kTextStringOffsetAt, 8},
        {"spacing offset beyond the record", text + kTextSpacingOffsetAt, 0x7FFFFFFF},
        {"spacing cut short", text + kTextSpacingOffsetAt, kTextRecordFixedSize + 12 + 8},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case, so that each picture carries one kind of damage only.
        std::vector<uint8_t> damaged = picture;
        EmfWriter::putWord(damaged, c.at, c.value);
        std::vector<uint8_t> fixed;
        std::string reason;
        EXPECT_FALSE(fixupEmf(damaged.data(), damaged.size(), fixed, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        std::string svg;
        // This says something about the damage only in a build with libemf2svg; without it the
        // function returns false for every picture.
        EXPECT_FALSE(convertEmfToSvg(damaged.data(), damaged.size(), svg, reason)) << c.what;
    }
    // Cut anywhere, the picture is refused, never read past its end.
    for (size_t length = 0; length < picture.size(); ++length) {
        // A copy of just this length, so that a memory checker can notice a read beyond the cut.
        // Cuts between two records count too: at length 88 the header is whole, yet the picture
        // must be refused.
        std::vector<uint8_t> cut(picture.begin(), picture.begin() + length);
        std::vector<uint8_t> fixed;
        std::string reason;
        EXPECT_FALSE(fixupEmf(cut.data(), cut.size(), fixed, reason)) << length;
    }
}

// A lone lead byte at the end and a pair with no character in code page
// 932 become U+FFFD; the spacing stays one entry per character.
TEST(EmfFixup, UnconvertibleBytesBecomeReplacementCharacters) {
    EmfWriter emf;
    emf.createFont(7, kShiftJisCharset);
    emf.select(7);
    // Four bytes for three characters: A, the pair F0 40, and the lead byte 82 with nothing after
    // it.
    emf.textA(std::string("A\xF0\x40") + "\x82");
    std::vector<Record> records = recordsOf(fixedOrFail(emf.picture()));
    const Record& text = records[4];
    ASSERT_EQ(text.type, kEmrExtTextOutW);
    std::u16string wide = wideText(text);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[2], u'\uFFFD');
    // The pair merges its two advances into 20, while the lone lead byte has only its own 10.
    EXPECT_EQ(spacingOf(text, 3), (std::vector<uint32_t>{10, 20, 10}));
}

#ifdef MORN_HAVE_EMF2SVG

std::string svgOf(const std::vector<uint8_t>& emf) {
    std::string svg;
    std::string reason;
    EXPECT_TRUE(convertEmfToSvg(emf.data(), emf.size(), svg, reason)) << reason;
    return svg;
}

TEST(EmfToSvg, ShiftJisTextComesOutAsWritten) {
    EmfWriter emf;
    emf.createFont(1, kShiftJisCharset);
    emf.select(1);
    emf.textA(kTokyoCp932);
    // Holds only if the converter writes the six characters as one unbroken run of UTF-8.
    EXPECT_NE(svgOf(emf.picture()).find(kTokyoUtf8), std::string::npos);
}

TEST(EmfToSvg, AnsiTextOfAnotherCharsetIsLeftToTheConverter) {
    EmfWriter emf;
    emf.createFont(1, 0);
    emf.select(1);
    emf.textA("Plain text");
    std::string svg = svgOf(emf.picture());
    EXPECT_NE(svg.find("Plain text"), std::string::npos);
    EXPECT_EQ(svg.find(kTokyoUtf8), std::string::npos);
}

// The fill of the one rectangle in the picture.
std::string rectangleFill(const std::string& svg) {
    // The svg: prefix is the nameSpace that convertEmfToSvg sets in its options, so the two have
    // to change together. A rectangle may come out as a path or as a rect; the path is looked for
    // first.
    size_t path = svg.find("<svg:path");
    if (path == std::string::npos) path = svg.find("<svg:rect");
    if (path == std::string::npos) return "(no shape)";
    size_t fill = svg.find("fill=\"", path);
    if (fill == std::string::npos) return "(no fill)";
    // 6 is the length of fill=" including the quote, so the result is what stands between the
    // quotes.
    return svg.substr(fill + 6, svg.find('"', fill + 6) - fill - 6);
}

TEST(EmfToSvg, DefaultBrushFillsWhiteAndAChosenOneKeepsItsColour) {
    EmfWriter plain;
    // No brush is selected here, so the white can only come from the one the fixup puts after the
    // header.
    plain.rectangle(10, 10, 100, 100);
    EXPECT_EQ(rectangleFill(svgOf(plain.picture())), "#FFFFFF");
    EmfWriter black;
    black.select(0x80000004);  // BLACK_BRUSH
    black.rectangle(10, 10, 100, 100);
    // The inserted white brush precedes the picture's own records, so a brush the picture selects
    // itself still wins.
    EXPECT_EQ(rectangleFill(svgOf(black.picture())), "#000000");
}

#endif

}  // namespace
}  // namespace morn::all
