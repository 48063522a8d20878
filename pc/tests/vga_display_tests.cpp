// What the raster shows: start address, preset row scan and line compare as
// rendered (rows and scan lines read back from the pixels of a pattern),
// the moments at which the registers latch, blink, cursor, the 9th dot and
// the colour path from attribute to DAC.
#include <gtest/gtest.h>

#include "video_test_support.h"

namespace pc {
namespace {

using test::RowScan;
using test::VideoPc;

// ---- start address, preset row scan, line compare ----

struct ShownCase {
    // Counted in character cells, not bytes: with 80 cells to a row, 80 starts the display at row
    // 1 and 4080 at row 51.
    uint16_t start;
    uint8_t preset;
    uint16_t line_compare;
    int y;
    // The text row and the scan line within its 16-line glyphs that display line y must show.
    RowScan shows;
};

class RasterRows : public ::testing::TestWithParam<ShownCase> {};

TEST_P(RasterRows, LineShowsRowAndScanLine) {
    const ShownCase& c = GetParam();
    VideoPc pc;
    test::load_pattern(pc);
    test::FrameRecorder rec;
    // Only frame 2 is asked for with its pixels, one full frame after the registers have taken
    // effect.
    rec.want = [](uint64_t n) { return n == 2; };
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(0, 100);  // before frame 0's retrace: all in effect from frame 1
    pc.set_start(c.start);
    pc.vga.write_crtc(vga::kCrtcPresetRowScan, c.preset);
    pc.set_line_compare(c.line_compare);
    pc.go_to(2, 449);
    const auto* frame = rec.frame(2);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(test::shown_at(*frame, c.y), c.shows)
        << "start " << c.start << " preset " << int{c.preset} << " line compare " << c.line_compare << " y " << c.y;
}

INSTANTIATE_TEST_SUITE_P(Vga, RasterRows,
                         ::testing::Values(
                             // No split (the mode set's 3FFh), whole rows.
                             ShownCase{0, 0, 0x3FF, 0, {0, 0}}, ShownCase{0, 0, 0x3FF, 15, {0, 15}},
                             ShownCase{0, 0, 0x3FF, 16, {1, 0}}, ShownCase{0, 0, 0x3FF, 399, {24, 15}},
                             ShownCase{80, 0, 0x3FF, 0, {1, 0}}, ShownCase{4080, 0, 0x3FF, 0, {51, 0}},
                             // The preset row scan starts the first row further down.
                             ShownCase{80, 4, 0x3FF, 0, {1, 4}}, ShownCase{80, 4, 0x3FF, 11, {1, 15}},
                             ShownCase{80, 4, 0x3FF, 12, {2, 0}}, ShownCase{80, 12, 0x3FF, 399, {26, 11}},
                             // The split: the line after the compare value shows address 0, row
                             // scan 0, whatever the preset.
                             ShownCase{80, 4, 383, 383, {25, 3}}, ShownCase{80, 4, 383, 384, {0, 0}},
                             ShownCase{80, 4, 383, 399, {0, 15}}, ShownCase{160, 8, 0, 0, {2, 8}},
                             ShownCase{160, 8, 0, 1, {0, 0}}, ShownCase{160, 8, 0, 17, {1, 0}},
                             ShownCase{80, 0, 398, 399, {0, 0}}, ShownCase{80, 0, 399, 399, {25, 15}},
                             ShownCase{80, 0, 400, 399, {25, 15}}, ShownCase{80, 0, 0x1FF, 399, {25, 15}}),
                         [](const auto& case_info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite, so the name is built from all four inputs.
                             const ShownCase& c = case_info.param;
                             return "start" + std::to_string(c.start) + "_preset" + std::to_string(c.preset) +
                                    "_compare" + std::to_string(c.line_compare) + "_line" + std::to_string(c.y);
                         });

// Only 64 cells remain between cell 16,320 and the end of the window, so the first row wraps
// partway through. The second row starts 80 cells on, at 16,400, which wraps to cell 16. Each
// marked cell pair is a scan line glyph followed by a character that names the row, which is how
// 77 and 78 come back as row numbers.
TEST(VgaRaster, StartAddressWrapsAtTheTextWindow) {
    VideoPc pc;
    test::load_pattern(pc);
    uint8_t* text = pc.vga.text();
    // The row from cell 16,320 runs over the end of the 16,384 cells into cell 0 on.
    const uint8_t cells[][3] = {{16320 % 256, 16320 / 256, test::kScanGlyph},
                                {16321 % 256, 16321 / 256, 77},
                                {16, 0, test::kScanGlyph},
                                {17, 0, 78}};
    for (const auto& c : cells) {
        // The cell number is stored as low byte and high byte to fit the uint8_t table: 16,320 is
        // 192 + 63 * 256.
        const int cell = c[0] | c[1] << 8;
        text[cell * 2] = c[2];
        text[cell * 2 + 1] = 0x0F;
    }
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    // Written at the very start of frame 0, so that frame's retrace latches it and frame 1 is the
    // first to show it.
    pc.set_start(16320);
    pc.go_to(2, 449);
    const auto* frame = rec.frame(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(test::shown_at(*frame, 0), (RowScan{77, 0}));
    EXPECT_EQ(test::shown_at(*frame, 16), (RowScan{78, 0}));
}

// ---- latching ----

enum class Reg { start, preset };
struct LatchCase {
    const char* name;
    Reg reg;
    uint64_t line, dot;    // write moment in frame 1
    uint64_t first_shown;  // first frame displayed with the value
};

class Latching : public ::testing::TestWithParam<LatchCase> {};

// Checks the register values reported with each frame rather than pixels, so no frame is asked for
// in full. Every recorded frame is compared, those before first_shown against 0 as well, so a
// value that arrives a frame early fails just like one that arrives late.
TEST_P(Latching, ValueReachesTheDisplayAtItsMoment) {
    const LatchCase& c = GetParam();
    VideoPc pc;
    test::FrameRecorder rec;
    rec.want = [](uint64_t) { return false; };
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(1, c.line, c.dot);
    if (c.reg == Reg::start)
        pc.set_start(400);
    else
        pc.vga.write_crtc(vga::kCrtcPresetRowScan, 7);
    // Runs far enough for frames 0 to 4 to be reported, which leaves frames on both sides of each
    // expected change.
    pc.go_to(5, 0);
    ASSERT_GE(rec.frames.size(), 5u);
    for (const FrameInfo& f : rec.frames) {
        const bool shown = f.number >= c.first_shown;
        if (c.reg == Reg::start)
            EXPECT_EQ(f.start_address, shown ? 400 : 0) << "frame " << f.number;
        else
            EXPECT_EQ(f.preset_row_scan, shown ? 7 : 0) << "frame " << f.number;
    }
}

INSTANTIATE_TEST_SUITE_P(Vga, Latching,
                         ::testing::Values(LatchCase{"start_during_display", Reg::start, 0, 10, 2},
                                           LatchCase{"start_just_before_retrace", Reg::start, 411, 899, 2},
                                           LatchCase{"start_just_after_retrace_began", Reg::start, 412, 1, 3},
                                           LatchCase{"start_after_retrace", Reg::start, 440, 0, 3},
                                           LatchCase{"preset_during_retrace", Reg::preset, 412, 5, 2},
                                           LatchCase{"preset_at_the_last_blank_dot", Reg::preset, 448, 899, 2},
                                           LatchCase{"preset_when_the_display_has_started", Reg::preset, 0, 30, 2 + 0},
                                           LatchCase{"preset_at_the_first_line_of_the_next_frame", Reg::preset, 449, 30,
                                                     3}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(VgaLatching, HalvesOfTheStartAddressAcrossTheRetraceShowTorn) {
    VideoPc pc;
    test::FrameRecorder rec;
    rec.want = [](uint64_t) { return false; };
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(1, 411, 800);
    pc.vga.write_crtc(vga::kCrtcStartHigh, 0x12);
    pc.go_to(1, 412, 100);
    pc.vga.write_crtc(vga::kCrtcStartLow, 0x34);
    pc.go_to(4, 0);
    ASSERT_GE(rec.frames.size(), 4u);
    EXPECT_EQ(rec.frames[2].start_address, 0x1200);  // frame 2: the high half only
    EXPECT_EQ(rec.frames[3].start_address, 0x1234);
}

TEST(VgaLatching, LineCompareActsWithinTheFrame) {
    VideoPc pc;
    test::load_pattern(pc);
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(1, 200, 100);
    pc.set_line_compare(300);  // still ahead of the raster: splits this frame
    pc.go_to(2, 200, 100);
    pc.set_line_compare(100);  // already passed: no split in the rest of frame 2
    pc.go_to(4, 0);
    const auto* f1 = rec.frame(1);
    const auto* f2 = rec.frame(2);
    const auto* f3 = rec.frame(3);
    ASSERT_TRUE(f1 && f2 && f3);
    EXPECT_EQ(test::shown_at(*f1, 300), (RowScan{18, 12}));
    EXPECT_EQ(test::shown_at(*f1, 301), (RowScan{0, 0}));
    EXPECT_EQ(rec.frames[2].line_compare, 300);            // as at frame 2's first line
    EXPECT_EQ(test::shown_at(*f2, 150), (RowScan{9, 6}));  // drawn before the change
    EXPECT_EQ(test::shown_at(*f2, 301), (RowScan{18, 13}));
    EXPECT_EQ(test::shown_at(*f3, 101), (RowScan{0, 0}));
}

// ---- colours, blink, cursor, 9th dot ----

TEST(VgaColours, TextColoursGoThroughTheAttributeControllerToTheDac) {
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    text[0] = 0xDB;  // full block in colour 6 on colour 8
    // The mask clears the blink bit and leaves 06h: foreground 6, background 0.
    text[1] = 0x86 & 0x7F;
    text[2] = ' ';
    text[3] = 0x60;  // background 6
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(1, 449);
    const auto& f = *rec.frame(0);
    EXPECT_EQ(test::pixel(f, 0, 0), 0xAA5500u);  // colour 6 is DAC 20: brown
    // Cells are 9 dots wide, so x 9 is the first dot of the second cell, a space that shows colour
    // 6 as its background.
    EXPECT_EQ(test::pixel(f, 9, 0), 0xAA5500u);
    // Colour select bits 2-3 are DAC bits 6-7; 6-bit components widen to 8 bits.
    pc.vga.set_attribute(vga::kAttrColourSelect, 0x04);
    // Select value 04h sets DAC bit 6, which moves colour 6 from entry 20 to entry 84. Widening
    // repeats the top bits at the bottom: 63 becomes FFh, 1 becomes 04h and 32 becomes 82h (32 * 4
    // + 2).
    pc.vga.set_dac_entry(64 + 20, 63, 1, 32);
    pc.go_to(3, 0);
    EXPECT_EQ(test::pixel(*rec.frame(2), 0, 8), 0xFF0482u);
}

TEST(VgaColours, DacChangeInMidFrameShowsFromTheNextLine) {
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    // Only attributes are written; the cells hold the spaces of the mode set, so every dot shows
    // background colour 1, which is DAC entry 1.
    for (int i = 0; i < 80 * 25; ++i) text[i * 2 + 1] = 0x10;  // blue backgrounds
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(0, 200, 300);
    pc.vga.set_dac_entry(1, 63, 0, 0);
    pc.go_to(1, 0);
    const auto& f = *rec.frame(0);
    EXPECT_EQ(test::pixel(f, 0, 200), 0x0000AAu);
    EXPECT_EQ(test::pixel(f, 0, 201), 0xFF0000u);
}

TEST(VgaColours, NinthDotRepeatsOnlyForLineDrawingCharacters) {
    VideoPc pc;
    uint8_t glyph[16];
    for (uint8_t& g : glyph) g = 0x01;  // only the 8th dot
    // Both characters get the same glyph, so any difference in the 9th dot comes from the
    // character code alone. C4h lies in the line drawing range C0h to DFh, B1h outside it.
    pc.vga.load_glyphs(glyph, 0xC4, 1, 16);
    pc.vga.load_glyphs(glyph, 0xB1, 1, 16);
    uint8_t* text = pc.vga.text();
    text[0] = 0xC4;
    text[1] = 0x0F;
    text[2] = 0xB1;
    text[3] = 0x0F;
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(1, 0);
    const auto& f = *rec.frame(0);
    EXPECT_EQ(test::pixel(f, 7, 0), test::kWhite);
    EXPECT_EQ(test::pixel(f, 8, 0), test::kWhite);  // C4h: 9th = 8th
    // The second cell covers x 9 to 17, so x 16 is its 8th dot and x 17 its 9th.
    EXPECT_EQ(test::pixel(f, 16, 0), test::kWhite);
    EXPECT_EQ(test::pixel(f, 17, 0), 0u);  // B1h: 9th is background
}

// Blinking text is on for 16 frames and off for 16, hence the cases at 15, 16, 31 and 32. In the
// off phase a set dot takes the background colour, so both expected colours are the same.
struct BlinkCase {
    bool blink_enabled;
    uint64_t frame;
    uint32_t foreground_dot;  // a set dot of the glyph
    uint32_t background_dot;
};
class Blink : public ::testing::TestWithParam<BlinkCase> {};

TEST_P(Blink, AttributeBit7) {
    const BlinkCase& c = GetParam();
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    text[0] = 0xDC;  // lower half block: line 15 is set, line 0 is not
    text[1] = 0x9F;  // blink, white on blue (bright blue without blink)
    // INT 10h AX=1003h with BL=0 makes attribute bit 7 a background intensity bit. 9Fh then means
    // white on colour 9, and frame 16, in the off phase of blinking text, must still show the
    // glyph.
    if (!c.blink_enabled) {
        cpu_regs r{};
        r.ax = 0x1003;
        r.bx = 0;
        pc.machine.interrupt(0x10, r);
    }
    test::FrameRecorder rec;
    rec.want = [](uint64_t) { return true; };
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(c.frame + 1, 0);
    const auto& f = *rec.frame(c.frame);
    EXPECT_EQ(test::pixel(f, 0, 15), c.foreground_dot) << "frame " << c.frame;
    EXPECT_EQ(test::pixel(f, 0, 0), c.background_dot);
}

INSTANTIATE_TEST_SUITE_P(
    Vga, Blink,
    ::testing::Values(BlinkCase{true, 0, 0xFFFFFF, 0x0000AA}, BlinkCase{true, 15, 0xFFFFFF, 0x0000AA},
                      BlinkCase{true, 16, 0x0000AA, 0x0000AA}, BlinkCase{true, 31, 0x0000AA, 0x0000AA},
                      BlinkCase{true, 32, 0xFFFFFF, 0x0000AA}, BlinkCase{false, 16, 0xFFFFFF, 0x5555FF}),
    [](const auto& case_info) {
        return (case_info.param.blink_enabled ? "blinking_frame" : "bright_frame") +
               std::to_string(case_info.param.frame);
    });

struct CursorCase {
    uint16_t shape;  // as given to INT 10h AH=01h
    uint64_t frame;
    int y;  // display line in text row 2
    bool lit;
};
class Cursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(Cursor, DrawnOnItsLinesInForeground) {
    const CursorCase& c = GetParam();
    VideoPc pc;
    uint8_t* text = pc.vga.text();
    text[(2 * 80 + 10) * 2 + 1] = 0x0E;  // yellow on black, blank
    pc.bios.set_cursor_shape(c.shape);
    pc.bios.set_cursor_position(0, 2, 10);
    test::FrameRecorder rec;
    pc.vga.set_frame_sink(&rec.sink);
    pc.go_to(c.frame + 1, 0);
    const auto& f = *rec.frame(c.frame);
    const uint32_t expect = c.lit ? 0xFFFF55u : 0u;
    for (int x = 90; x < 99; ++x) EXPECT_EQ(test::pixel(f, x, 32 + c.y), expect) << "x " << x << " line " << c.y;
    EXPECT_EQ(test::pixel(f, 99, 32 + c.y), 0u);
}

INSTANTIATE_TEST_SUITE_P(Vga, Cursor,
                         ::testing::Values(CursorCase{0x0607, 0, 13, true}, CursorCase{0x0607, 0, 14, true},
                                           CursorCase{0x0607, 0, 12, false}, CursorCase{0x0607, 0, 15, false},
                                           CursorCase{0x0607, 7, 13, true}, CursorCase{0x0607, 8, 13, false},
                                           CursorCase{0x0607, 16, 14, true}, CursorCase{0x000F, 0, 0, true},
                                           CursorCase{0x000F, 0, 15, true}, CursorCase{0x2607, 0, 13, false},
                                           CursorCase{0xFFFF, 0, 13, false}, CursorCase{0x0A05, 0, 5, false}),
                         [](const auto& case_info) {
                             const CursorCase& c = case_info.param;
                             std::string shape;
                             // Takes the four hex digits from the top down and keeps leading
                             // zeros, so 0607h gives "0607".
                             for (int bit = 12; bit >= 0; bit -= 4) shape += "0123456789ABCDEF"[(c.shape >> bit) & 15];
                             return "shape" + shape + "h_frame" + std::to_string(c.frame) + "_line" +
                                    std::to_string(c.y);
                         });

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// Frames are drawn only where their lines have something new to show; what
// a frame shows after any change must be what a fresh adapter shows.
using Change = void (*)(VideoPc& pc);
// The changes build on each other, so their order matters: the glyph load near the end redefines
// the 'Q' that the first entry put on the screen. The empty entry checks that blinking alone
// causes a redraw.
const Change kChanges[] = {
    [](VideoPc& pc) { pc.vga.text()[(3 * 80 + 5) * 2] = 'Q'; },
    [](VideoPc& pc) { pc.vga.text()[(24 * 80 + 79) * 2 + 1] = 0x4E; },
    [](VideoPc& pc) {  // through the ports
        // The index must go to 3C8h first; the three writes to 3C9h then fill entry 7 in the order
        // red, green, blue.
        pc.machine.out(0x3C8, 7);
        for (uint8_t v : {uint8_t{10}, uint8_t{20}, uint8_t{30}}) pc.machine.out(0x3C9, v);
    },
    [](VideoPc& pc) { pc.vga.set_attribute(vga::kAttrPalette0 + 1, 0x3C); },
    [](VideoPc& pc) { pc.bios.set_cursor_position(0, 3, 5); },
    [](VideoPc& pc) { pc.vga.text()[(3 * 80 + 6) * 2 + 1] = 0x8F; },  // blinks
    [](VideoPc&) {},                                                  // the phases move on
    [](VideoPc& pc) { pc.vga.write_crtc(vga::kCrtcPresetRowScan, 3); },
    [](VideoPc& pc) { pc.set_line_compare(200); },
    [](VideoPc& pc) {
        uint8_t glyph[16] = {0xFF, 0x81, 0x81, 0xFF};
        pc.vga.load_glyphs(glyph, 'Q', 1, 16);
    },
    [](VideoPc& pc) { pc.bios.set_cursor_shape(0x2000); },
};
// Change i comes at frame 5 * i. The empty change, i = 6, therefore covers frames 30 to 34, in
// which both the text and the cursor change phase at frame 32.
constexpr uint64_t kFramesPerChange = 5;

void apply_changes(VideoPc& pc, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        pc.go_to(i * kFramesPerChange, 100);
        kChanges[i](pc);
    }
}

// One machine runs through all the changes with every frame recorded. For each compared frame a
// second machine repeats the same history but is asked for that single frame only, so it has no
// earlier drawn frame to reuse. A line wrongly kept by the first machine shows up as a difference.
TEST(VgaFrames, UnchangedLinesAreKeptAndChangedOnesRedrawn) {
    VideoPc kept;
    // The 2000 cells are the whole 80 x 25 page. Steps of 7 run through all 256 character codes,
    // so neighbouring cells differ.
    for (int i = 0; i < 2000; ++i) kept.vga.text()[i * 2] = static_cast<uint8_t>(i * 7);
    test::FrameRecorder all;
    kept.vga.set_frame_sink(&all.sink);
    const size_t n = sizeof kChanges / sizeof kChanges[0];
    apply_changes(kept, n);
    kept.go_to(n * kFramesPerChange + 1, 0);
    bool some_frame_kept = false;
    // At least one frame must have been passed on without redrawing; otherwise the comparison
    // below would say nothing about kept lines.
    for (const FrameInfo& f : all.frames) some_frame_kept |= !f.redrawn;
    EXPECT_TRUE(some_frame_kept);
    for (size_t count = 1; count <= n; ++count) {
        // The frames after each change, and one before the next, from scratch.
        for (uint64_t frame : {(count - 1) * kFramesPerChange + 1, count * kFramesPerChange - 1}) {
            VideoPc fresh;
            for (int i = 0; i < 2000; ++i) fresh.vga.text()[i * 2] = static_cast<uint8_t>(i * 7);
            // Static so that the lambda can read it without a capture; it is set again before each
            // run.
            static uint64_t wanted;
            wanted = frame;
            test::FrameRecorder one;
            one.want = [](uint64_t f) { return f == wanted; };
            fresh.vga.set_frame_sink(&one.sink);
            apply_changes(fresh, count);
            fresh.go_to(frame + 1, 0);
            ASSERT_NE(one.frame(frame), nullptr);
            ASSERT_NE(all.frame(frame), nullptr);
            // For count 3 the change comes in frame 10, and frames 11 and 14 are compared: the
            // first whole frame with the change, and the last before the next one.
            EXPECT_TRUE(*one.frame(frame) == *all.frame(frame)) << "after change " << count - 1 << ", frame " << frame;
        }
    }
}

}  // namespace
}  // namespace pc
