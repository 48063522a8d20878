// The video BIOS: what a mode set leaves, the DAC block services, cursor
// shape and position, font loading and the console services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "video/vga_font.h"
#include "video_test_support.h"

namespace pc {
namespace {

using test::VideoPc;

// Sends interrupt 10h calls to a small PC and checks what they leave in text memory, the CRTC
// registers, the glyphs and the DAC, or what they return in registers. This helper clears the
// whole register set before filling it, so an argument left out reaches the BIOS as 0, and it
// returns the registers as the handler left them. Tests that need a PC build their own VideoPc,
// whose constructor has already set mode 3, so they start from a blank screen in attribute 07h.
// Within a test the calls build on each other: cursor, text and fonts carry over from one call to
// the next.
cpu_regs int10(VideoPc& pc, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, void* far_ptr = nullptr,
               uint16_t bp = 0) {
    cpu_regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.bp = bp;
    r.far_ptr = far_ptr;
    pc.machine.interrupt(0x10, r);
    return r;
}

TEST(VideoBiosModeSet, LeavesModeThreeDefaults) {
    VideoPc pc;
    // Dirty everything the mode set resets.
    std::memset(pc.vga.text(), 0x55, TEXT_MEMORY_BYTES);
    pc.set_start(0x1234);
    pc.vga.write_crtc(vga::kCrtcPresetRowScan, 9);
    pc.set_line_compare(100);
    pc.vga.set_dac_entry(0, 1, 2, 3);
    pc.vga.set_dac_entry(200, 1, 2, 3);
    uint8_t glyph[16] = {0xAA};
    pc.vga.load_glyphs(glyph, 'A', 1, 16);
    // Shape 0000h and position row 5, column 5 differ from the defaults, so the cursor checks
    // below can't pass on leftovers of the constructor's own mode set.
    int10(pc, 0x0100, 0, 0x0000);
    int10(pc, 0x0200, 0, 0, 0x0505);

    int10(pc, 0x0003);
    const uint8_t* text = pc.vga.text();
    for (size_t i = 0; i < TEXT_MEMORY_BYTES; i += 2) {
        ASSERT_EQ(text[i], 0x20) << i;
        ASSERT_EQ(text[i + 1], 0x07) << i;
    }
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcStartHigh), 0);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcStartLow), 0);
    EXPECT_EQ(pc.vga.shown_start_address(), 0);
    EXPECT_EQ(pc.vga.shown_preset_row_scan(), 0);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcLineCompare), 0xFF);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcOverflow) & 0x10, 0x10);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcMaxScanLine), 0x4F);  // 16 lines, line compare bit 9 set: 3FFh
    // The BIOS reports the shape in the terms the caller uses, 0607h, while the CRTC holds it
    // scaled to the 16-line font, 0Dh and 0Eh.
    EXPECT_EQ(int10(pc, 0x0300).cx, 0x0607);
    EXPECT_EQ(int10(pc, 0x0300).dx, 0x0000);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcCursorStart), 0x0D);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcCursorEnd), 0x0E);
    EXPECT_EQ(0, std::memcmp(pc.vga.glyph('A'), &kBuiltinFont8x16['A' * 16], 16));
    EXPECT_EQ(pc.vga.attribute(vga::kAttrModeControl) & vga::kModeBlink, vga::kModeBlink);
    const cpu_regs mode = int10(pc, 0x0F00);
    // AH is the number of columns, 50h = 80, and AL the mode, 3.
    EXPECT_EQ(mode.ax, 0x5003);
}

// Colour components are 6-bit DAC values, 0 to 63, in the order red, green, blue.
struct DacEntry {
    int entry;
    uint8_t rgb[3];
};
class DefaultPalette : public ::testing::TestWithParam<DacEntry> {};

TEST_P(DefaultPalette, EgaColoursInTheFirst64) {
    VideoPc pc;
    const DacEntry& c = GetParam();
    uint8_t palette[768];
    // BX is the first entry and CX the count, so this one call fills all 256 x 3 = 768 bytes.
    int10(pc, 0x1017, 0, 256, 0, palette);
    EXPECT_EQ(palette[c.entry * 3], c.rgb[0]);
    EXPECT_EQ(palette[c.entry * 3 + 1], c.rgb[1]);
    EXPECT_EQ(palette[c.entry * 3 + 2], c.rgb[2]);
}

INSTANTIATE_TEST_SUITE_P(VideoBios, DefaultPalette,
                         ::testing::Values(DacEntry{0, {0, 0, 0}}, DacEntry{1, {0, 0, 42}}, DacEntry{2, {0, 42, 0}},
                                           DacEntry{4, {42, 0, 0}}, DacEntry{7, {42, 42, 42}},
                                           DacEntry{20, {42, 21, 0}}, DacEntry{56, {21, 21, 21}},
                                           DacEntry{57, {21, 21, 63}}, DacEntry{62, {63, 63, 21}},
                                           DacEntry{63, {63, 63, 63}}, DacEntry{64, {0, 0, 0}},
                                           DacEntry{255, {0, 0, 0}}),
                         [](const auto& case_info) { return "entry" + std::to_string(case_info.param.entry); });

TEST(VideoBiosDac, SetAndReadBlocks) {
    VideoPc pc;
    uint8_t in[768], out[768] = {};
    // The cast wraps at 256, which is a multiple of 64, so the low 6 bits still equal i & 3Fh over
    // the whole block.
    for (int i = 0; i < 768; ++i) in[i] = static_cast<uint8_t>(i);
    int10(pc, 0x1012, 0, 256, 0, in);
    int10(pc, 0x1017, 0, 256, 0, out);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(out[i], i & 0x3F) << i;  // 6 bits kept
    // A block in the middle leaves its neighbours alone.
    const uint8_t three[6] = {1, 2, 3, 4, 5, 6};
    int10(pc, 0x1012, 100, 2, 0, const_cast<uint8_t*>(three));
    uint8_t part[12];
    // Reads one entry more on each side of the two written. Entry 99 must still hold the first
    // ramp: 99 x 3 = 297, and 297 & 63 = 41.
    int10(pc, 0x1017, 99, 4, 0, part);
    const uint8_t expect[12] = {(99 * 3) & 63,  (99 * 3 + 1) & 63,  (99 * 3 + 2) & 63, 1, 2, 3, 4, 5, 6,
                                (102 * 3) & 63, (102 * 3 + 1) & 63, (102 * 3 + 2) & 63};
    EXPECT_EQ(0, std::memcmp(part, expect, 12));
    // One entry: DH red, CH green, CL blue.
    int10(pc, 0x1010, 7, 0x2A15, 0x3F00);
    const cpu_regs r = int10(pc, 0x1015, 7);
    EXPECT_EQ(r.dx >> 8, 0x3F);
    EXPECT_EQ(r.cx, 0x2A15);
}

struct CursorShapeCase {
    uint16_t shape;
    uint8_t crtc_start, crtc_end;  // what reaches the CRTC (16-line font)
};
class CursorShape : public ::testing::TestWithParam<CursorShapeCase> {};

TEST_P(CursorShape, ReadBackAsGivenAndScaledForTheFont) {
    VideoPc pc;
    const CursorShapeCase& c = GetParam();
    // The shape read back is the caller's own value, even FFFFh; only the CRTC registers get the
    // converted one.
    int10(pc, 0x0100, 0, c.shape);
    EXPECT_EQ(int10(pc, 0x0300).cx, c.shape);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcCursorStart), c.crtc_start);
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcCursorEnd), c.crtc_end);
}

INSTANTIATE_TEST_SUITE_P(VideoBios, CursorShape,
                         ::testing::Values(CursorShapeCase{0x0607, 0x0D, 0x0E}, CursorShapeCase{0x0007, 0x00, 0x0E},
                                           CursorShapeCase{0x000F, 0x00, 0x0F}, CursorShapeCase{0x0E0F, 0x0E, 0x0F},
                                           CursorShapeCase{0xFFFF, 0x3F, 0x1F}, CursorShapeCase{0x2000, 0x20, 0x00},
                                           CursorShapeCase{0x0506, 0x0C, 0x0D}),
                         [](const auto& case_info) {
                             std::string shape;
                             for (int bit = 12; bit >= 0; bit -= 4)
                                 shape += "0123456789ABCDEF"[(case_info.param.shape >> bit) & 15];
                             return "shape" + shape + "h";
                         });

TEST(VideoBiosFont, LoadUserFontIntoBlockZero) {
    VideoPc pc;
    uint8_t font[4096];
    // As 31 is odd, any 256 bytes in a row are all different, so a glyph stored a few places off
    // is noticed.
    for (int i = 0; i < 4096; ++i) font[i] = static_cast<uint8_t>(i * 31 + 7);
    // BH is the bytes per glyph, 10h = 16, BL the block, CX the count and DX the first character.
    int10(pc, 0x1100, 0x1000, 256, 0, font);
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(0, std::memcmp(pc.vga.glyph(static_cast<uint8_t>(c)), font + c * 16, 16)) << c;
    // A part of the set, and a load into another block that is not shown.
    const uint8_t two[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int10(pc, 0x1100, 0x1000, 2, 'x', const_cast<uint8_t*>(two));
    EXPECT_EQ(pc.vga.glyph('x')[15], 16);
    EXPECT_EQ(pc.vga.glyph('y')[0], 0);
    EXPECT_EQ(pc.vga.glyph('z')[0], font['z' * 16]);
    int10(pc, 0x1100, 0x1001, 1, 'z', const_cast<uint8_t*>(two));
    EXPECT_EQ(pc.vga.glyph('z')[0], font['z' * 16]);
    // The mode set brings the built-in font back.
    int10(pc, 0x0003);
    EXPECT_EQ(0, std::memcmp(pc.vga.glyph('x'), &kBuiltinFont8x16['x' * 16], 16));
}

TEST(VideoBiosFont, BuiltInFontHasCp437Shapes) {
    auto row = [](uint8_t c, int line) { return kBuiltinFont8x16[c * 16 + line]; };
    EXPECT_EQ(row(' ', 8), 0x00);
    for (int line = 0; line < 16; ++line) EXPECT_EQ(row(0xDB, line), 0xFF) << "full block, line " << line;
    EXPECT_EQ(row(0xDF, 0), 0xFF);  // upper half
    EXPECT_EQ(row(0xDF, 15), 0x00);
    EXPECT_EQ(row(0xDC, 15), 0xFF);  // lower half
    EXPECT_EQ(row(0xDC, 0), 0x00);
    EXPECT_EQ(row(0xDD, 8), 0xF0);                 // left half
    EXPECT_EQ(row(0xDE, 8), 0x0F);                 // right half
    // The line may lie on either of the two middle scan lines, so both are combined.
    EXPECT_EQ(row(0xC4, 8) | row(0xC4, 7), 0xFF);  // horizontal line
    int set = 0;
    for (int line = 0; line < 16; ++line) set += row(0x01, line) != 0;  // the smiling face is drawn
    EXPECT_GT(set, 5);
}

TEST(VideoBiosConsole, ScrollClearWriteRead) {
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    // A row is 80 cells of 2 bytes, so r * 160 is its first character; the rows are marked 'A' to
    // 'Y'.
    for (int r = 0; r < 25; ++r) text[r * 160] = static_cast<uint8_t>('A' + r);
    int10(pc, 0x0601, 0x1E00, 0x0000, 0x184F);  // up one line, blanks in 1Eh
    EXPECT_EQ(text[0], 'B');
    EXPECT_EQ(text[23 * 160], 'Y');
    EXPECT_EQ(text[24 * 160], ' ');
    EXPECT_EQ(text[24 * 160 + 1], 0x1E);
    // Row 0 held 'B' after the first scroll, so it must now be in row 2, with the two rows above
    // blanked in attribute 20h.
    int10(pc, 0x0702, 0x2000, 0x0000, 0x0400);  // down two lines in column 0, rows 0-4
    EXPECT_EQ(text[0 * 160 + 1], 0x20);
    EXPECT_EQ(text[2 * 160], 'B');
    EXPECT_EQ(text[2], ' ');                    // column 1 untouched (blank already)
    // A count of 0 blanks the whole window. Both corners belong to it, rows 10-11 and columns
    // 10-12, so column 13 keeps attribute 07h.
    int10(pc, 0x0600, 0x4F00, 0x0A0A, 0x0B0C);  // clear a window
    EXPECT_EQ(text[(10 * 80 + 10) * 2 + 1], 0x4F);
    EXPECT_EQ(text[(11 * 80 + 12) * 2 + 1], 0x4F);
    EXPECT_EQ(text[(11 * 80 + 13) * 2 + 1], 0x07);
    int10(pc, 0x0200, 0, 0, 0x0304);
    // Starting at row 3, column 4, the count of 3 fills columns 4 to 6.
    int10(pc, 0x092A, 0x0071, 3);  // '*' in 71h three times, cursor stays
    EXPECT_EQ(text[(3 * 80 + 6) * 2], '*');
    EXPECT_EQ(text[(3 * 80 + 7) * 2], ' ');
    EXPECT_EQ(int10(pc, 0x0800).ax, 0x712A);
    EXPECT_EQ(int10(pc, 0x0300).dx, 0x0304);
    // 3 x 80 + 4 = 244 fits in the low byte alone.
    EXPECT_EQ(pc.vga.crtc(vga::kCrtcCursorLow), 3 * 80 + 4);
}

TEST(VideoBiosConsole, TeletypeWrapsAndScrolls) {
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    int10(pc, 0x0200, 0, 0, 0x184E);  // row 24, column 78
    text[(24 * 80 + 78) * 2 + 1] = 0x1F;
    text[0] = 'T';
    int10(pc, 0x0E00 | 'a');
    int10(pc, 0x0E00 | 'b');  // column 79: the line ends, the screen scrolls
    // Both letters were written in row 24 and moved up with the scroll, leaving the cursor at row
    // 24, column 0.
    EXPECT_EQ(text[(23 * 80 + 78) * 2], 'a');
    EXPECT_EQ(text[(23 * 80 + 79) * 2], 'b');
    EXPECT_EQ(text[0], ' ');  // row 0 scrolled away
    EXPECT_EQ(int10(pc, 0x0300).dx, 0x1800);
    int10(pc, 0x0E00 | 'c');
    // Backspace only moves the cursor back to column 0; the 'c' under it is not erased.
    int10(pc, 0x0E08);  // backspace
    int10(pc, 0x0E0D);  // return
    EXPECT_EQ(int10(pc, 0x0300).dx, 0x1800);
    EXPECT_EQ(text[24 * 160], 'c');
    int10(pc, 0x0E0A);  // line feed at the bottom scrolls
    EXPECT_EQ(text[23 * 160], 'c');
    // A cursor put below the screen: the next character lands on the bottom row.
    int10(pc, 0x0200, 0x0700, 0, 0xFFFF);
    // The position is kept as given, off the screen; it is limited only when a character is
    // written.
    EXPECT_EQ(int10(pc, 0x0300, 0x0700).dx, 0xFFFF);
    // Row and column are limited to 24 and 79. Writing there ends the line, so 'q' moves up to row
    // 23 of page 7, whose text begins at 7 x 1000h. The 'c' on page 0 must not move.
    int10(pc, 0x0E00 | 'q', 0x0700);  // page 7: its own last cell, its own scroll
    EXPECT_EQ(text[7 * 0x1000 + (23 * 80 + 79) * 2], 'q');
    EXPECT_EQ(text[23 * 160], 'c');
    // Row 40h is limited to 24 while column 0 stands, so 'r' lands there without a scroll and the
    // cursor moves to column 1.
    int10(pc, 0x0200, 0, 0, 0x4000);
    int10(pc, 0x0E00 | 'r');
    EXPECT_EQ(int10(pc, 0x0300).dx, 0x1801);
    EXPECT_EQ(text[24 * 160], 'r');
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// ---- the built-in font: the VGA's geometry ----

// Lines of a glyph that have any dot, and the columns any line uses.
struct Extent {
    int top, bottom, left, right;
    bool operator==(const Extent&) const = default;
};

Extent extent_of(uint8_t c) {
    Extent e{16, -1, 8, -1};
    for (int y = 0; y < kFontHeight; ++y) {
        const uint8_t line = kBuiltinFont8x16[c * kFontHeight + y];
        for (int x = 0; x < 8; ++x) {
            if (!(line & (0x80 >> x))) continue;
            e = Extent{std::min(e.top, y), std::max(e.bottom, y), std::min(e.left, x), std::max(e.right, x)};
        }
    }
    return e;
}

TEST(BuiltinFont, BlockAndShadeGlyphsHaveTheVgasLines) {
    struct Case {
        uint8_t c;
        uint8_t even_line, odd_line;  // lines 0, 2, ... and 1, 3, ... of the rows given
        int first, last;              // lines that have them; the others are empty
    };
    const Case cases[] = {
        {0xB0, 0x11, 0x44, 0, 15}, {0xB1, 0x55, 0xAA, 0, 15}, {0xB2, 0xDD, 0x77, 0, 15},
        {0xDB, 0xFF, 0xFF, 0, 15}, {0xDC, 0xFF, 0xFF, 7, 15},                            // the lower half: lines 7-15
        {0xDD, 0xF0, 0xF0, 0, 15}, {0xDE, 0x0F, 0x0F, 0, 15}, {0xDF, 0xFF, 0xFF, 0, 6},  // the upper half: 0-6
    };
    for (const Case& k : cases)
        for (int y = 0; y < kFontHeight; ++y) {
            const uint8_t expected = y < k.first || y > k.last ? 0 : y % 2 ? k.odd_line : k.even_line;
            EXPECT_EQ(kBuiltinFont8x16[k.c * kFontHeight + y], expected) << std::hex << int(k.c) << " line " << y;
        }
    // Stacked, the two halves fill a cell exactly: no gap line, no overlap.
    for (int y = 0; y < kFontHeight; ++y)
        EXPECT_EQ(kBuiltinFont8x16[0xDC * kFontHeight + y] ^ kBuiltinFont8x16[0xDF * kFontHeight + y], 0xFF) << y;
}

TEST(BuiltinFont, DigitsAndLettersStandWhereTheVgasDo) {
    // Capitals and digits on lines 2-11, small letters from line 5, the
    // descenders of g, j, p, q, y to line 14, Q's tail to 13; column 7 free.
    struct Case {
        const char* characters;
        int top, bottom;
    };
    const Case cases[] = {{"0123456789ABCDEFGHIJKLMNOPRSTUVWXYZ", 2, 11},
                          {"Q", 2, 13},
                          {"bdfhiklt", 2, 11},
                          {"acemnorsuvwxz", 5, 11},
                          {"gpqy", 5, 14},
                          {"j", 2, 14}};
    for (const Case& k : cases)
        for (const char* c = k.characters; *c; ++c) {
            const Extent e = extent_of(static_cast<uint8_t>(*c));
            EXPECT_EQ(e.top, k.top) << *c;
            EXPECT_EQ(e.bottom, k.bottom) << *c;
            EXPECT_GE(e.left, 0) << *c;
            EXPECT_LE(e.right, 6) << *c;
        }
}

}  // namespace
}  // namespace pc
