/*
 * Runs the fade, DAC, retrace, cursor and font routines on a simulated PC and checks what the
 * machine saw: palettes set, BIOS calls, port writes and elapsed simulated time. Each routine is
 * called inside pc.run, and the test then reads the logs and state kept in pc. The palettes are
 * globals shared with the tested code, so SetUp clears them and their sum before each test. Tests
 * that count log entries over several cases clear the log just before each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fake_pc.h"
#include "palette.h"

namespace {

struct PaletteTest : ::testing::Test {
    fake::FakePc pc;
    void SetUp() override {
        std::memset(saved_palette, 0, sizeof saved_palette);
        std::memset(work_palette, 0, sizeof work_palette);
        saved_palette_sum = 0;
    }
    void set_saved(const uint8_t* p) {
        std::memcpy(saved_palette, p, 768);
        saved_palette_sum = 0;
        // Keeps the 16-bit sum in step with the copied bytes. Components up to 63 give at most 768
        // * 63 = 48384, which fits without wrapping.
        for (int i = 0; i < 768; ++i) saved_palette_sum = static_cast<uint16_t>(saved_palette_sum + p[i]);
    }
    void run_at_frame_line(int line) {  // moves the clock to that scan line of a frame
        // The loop below advances 1000 ns at a time until the clock is inside the wanted line, so
        // a scan line must last at least that long or it could be stepped over. A line number
        // beyond the frame would loop forever.
        pc.run([&] { delay(1); });
        while (static_cast<int>((pc.machine.now() % fake::kFrameNs) / fake::kLineNs) != line) pc.machine.advance(1000);
    }
};

// A palette whose largest component is `top`, with zeros and steps in it.
void make_palette(uint8_t* p, uint8_t top) {
    // The modulus keeps values in 0..top; top 5 gives 0, 1, 2, 3, 4, 5 and repeats. The two fixed
    // entries below guarantee that both top and zero occur, so the number of fade steps can be
    // told from top.
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(top == 0 ? 0 : (i * 7) % (top + 1));
    p[5] = top;
    p[6] = 0;
}

TEST_F(PaletteTest, FadeOutStepsDownByOneToBlackWithoutWrapping) {
    const struct {
        uint8_t top;
        uint16_t step_ms;
        size_t steps;
    } cases[] = {
        {0, 10, 1}, {1, 0, 1}, {5, 10, 5}, {63, 0, 63}, {63, 40, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << int(c.top) << " step " << c.step_ms);
        make_palette(work_palette, c.top);
        uint8_t expected[768];
        std::memcpy(expected, work_palette, 768);
        pc.set_palettes.clear();
        const pc::Nanoseconds t0 = pc.machine.now();
        pc.run([&] { fade_out(c.step_ms); });
        ASSERT_EQ(pc.set_palettes.size(), c.steps);
        for (size_t s = 0; s < c.steps; ++s) {
            // Nonzero components drop by one and zeros stay, where a plain decrement would wrap to
            // 255.
            for (int i = 0; i < 768; ++i) expected[i] = expected[i] ? expected[i] - 1 : 0;
            ASSERT_EQ(0, std::memcmp(expected, pc.set_palettes[s].rgb, 768)) << "step " << s;
            // each step's write comes after the previous step's wait, none before the first
            EXPECT_EQ(pc.set_palettes[s].at - t0, s * c.step_ms * pc::kNsPerMs);
        }
        // The last write is followed by a wait too: with top 5 and 10 ms the writes fall at 0, 10,
        // 20, 30 and 40 ms and the call returns at 50 ms.
        EXPECT_EQ(pc.machine.now() - t0, c.steps * c.step_ms * pc::kNsPerMs);
        for (uint8_t v : work_palette) ASSERT_EQ(v, 0);
    }
}

TEST_F(PaletteTest, FadeOutOfFullWhiteAtFortyMillisecondsTakesTwoAndAHalfSeconds) {
    std::memset(work_palette, 63, 768);
    const pc::Nanoseconds t0 = pc.machine.now();
    pc.run([] { fade_out(40); });
    EXPECT_EQ(pc.set_palettes.size(), 63u);
    EXPECT_GE(pc.machine.now() - t0, 2520 * pc::kNsPerMs);
}

TEST_F(PaletteTest, FadeInRisesToSavedWithoutOvershootThenWritesSavedOnceMore) {
    // steps counts the rising writes; the log must hold one more for the closing write. A palette
    // already at its target still gets one unchanged step, so it logs two writes, while top 9 from
    // black logs ten.
    const struct {
        uint8_t top;      // largest component of saved_palette
        bool from_black;  // else work_palette already equals saved_palette
        uint16_t step_ms;
        size_t steps;
    } cases[] = {
        {63, true, 20, 63}, {63, true, 0, 63}, {9, true, 20, 9}, {63, false, 20, 1}, {0, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << int(c.top) << (c.from_black ? " from black" : " from saved"));
        uint8_t saved[768];
        make_palette(saved, c.top);
        set_saved(saved);
        if (c.from_black)
            std::memset(work_palette, 0, 768);
        else
            std::memcpy(work_palette, saved, 768);
        uint8_t expected[768];
        std::memcpy(expected, work_palette, 768);
        pc.set_palettes.clear();
        const pc::Nanoseconds t0 = pc.machine.now();
        pc.run([&] { fade_in(c.step_ms); });
        ASSERT_EQ(pc.set_palettes.size(), c.steps + 1);
        for (size_t s = 0; s < c.steps; ++s) {
            for (int i = 0; i < 768; ++i) expected[i] = expected[i] < saved[i] ? expected[i] + 1 : expected[i];
            ASSERT_EQ(0, std::memcmp(expected, pc.set_palettes[s].rgb, 768)) << "step " << s;
            EXPECT_EQ(pc.set_palettes[s].at - t0, s * c.step_ms * pc::kNsPerMs);
        }
        EXPECT_EQ(0, std::memcmp(saved, pc.set_palettes.back().rgb, 768));
        EXPECT_EQ(0, std::memcmp(saved, work_palette, 768));
    }
}

TEST_F(PaletteTest, FadesGoThroughTheBiosNeverThroughTheDacPorts) {
    std::memset(work_palette, 3, 768);
    pc.run([] { fade_out(0); });
    EXPECT_TRUE(pc.writes.empty());
    ASSERT_FALSE(pc.bios.empty());
    EXPECT_EQ(pc.bios[0], "int10 ax=1012 bx=0000 cx=0100 dx=0000");
}

TEST_F(PaletteTest, WriteDacSendsEachHalfInAVerticalRetrace) {
    const struct {
        int line;      // scan line of the frame at the call
        bool at_once;  // the first byte goes out without waiting for a retrace
    } cases[] = {{100, false}, {412, true}, {405, false}};
    uint8_t p[768];
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i % 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        run_at_frame_line(c.line);
        pc.writes.clear();
        const pc::Nanoseconds t0 = pc.machine.now();
        pc.run([&] { write_dac(p); });
        std::vector<fake::PortWrite> data;
        for (const auto& w : pc.writes)
            if (w.port == 0x3C9) data.push_back(w);
        ASSERT_EQ(data.size(), 768u);
        EXPECT_EQ(pc.writes[0].port, 0x3C8);
        EXPECT_EQ(pc.writes[0].value, 0);
        EXPECT_TRUE(data[0].in_retrace);
        EXPECT_TRUE(data[384].in_retrace);
        // index write plus one status read, then the data
        if (c.at_once) {
            EXPECT_EQ(data[0].at - t0, 3 * pc::kPortAccessNs);
        } else {
            EXPECT_GT(data[0].at - t0, 3 * pc::kPortAccessNs);
        }
        EXPECT_EQ(0, std::memcmp(pc.dac, p, 768));
    }
}

TEST_F(PaletteTest, ReadDacReadsAllEntriesWithoutWaiting) {
    run_at_frame_line(100);
    uint8_t buffer[768];
    const pc::Nanoseconds t0 = pc.machine.now();
    pc.run([&] { read_dac(buffer); });
    // One index write and 768 data reads account for the whole time, so any wait for a retrace
    // would break the equality.
    EXPECT_EQ(pc.machine.now() - t0, 769 * pc::kPortAccessNs);
    EXPECT_EQ(0, std::memcmp(pc.dac, buffer, 768));
}

TEST_F(PaletteTest, WaitRetraceReturnsAtTheNextBlankingOutsideAVerticalRetrace) {
    const struct {
        int line;
        pc::Nanoseconds at_most_ns;  // how long the wait may last
        bool leaves_retrace;
    } cases[] = {
        {100, fake::kLineNs, false},                             // active display: to the next horizontal blanking
        {405, 2 * pc::kPortAccessNs, false},                     // vertical blanking before the retrace: at once
        {412, 2 * fake::kLineNs + 2 * pc::kPortAccessNs, true},  // in the retrace: to its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        run_at_frame_line(c.line);
        const pc::Nanoseconds t0 = pc.machine.now();
        pc.run([] { wait_retrace(); });
        EXPECT_LE(pc.machine.now() - t0, c.at_most_ns);
        // The clock has not moved since the routine returned, so these two read the state at that
        // moment.
        EXPECT_TRUE(pc.display_disabled());
        EXPECT_FALSE(pc.in_retrace());
    }
}

TEST_F(PaletteTest, CursorIsHiddenAndTheReportedShapeRestored) {
    pc.cursor_shape = 0x0607;
    pc.run([] { hide_cursor(); });
    EXPECT_EQ(saved_cursor_shape, 0x0607);
    EXPECT_EQ(pc.cursor_shape, 0xFFFF);
    // Without this the second hide would read back FFFF, the shape set by the first.
    pc.cursor_shape = 0x0D0E;  // a second hide keeps the newer shape
    pc.run([] { hide_cursor(); });
    pc.run([] { restore_cursor(); });
    EXPECT_EQ(pc.cursor_shape, 0x0D0E);
    const std::vector<std::string> expected = {
        "int10 ax=0300 bx=0000 cx=0000 dx=0000", "int10 ax=0100 bx=0000 cx=FFFF dx=0000",
        "int10 ax=0300 bx=0000 cx=0000 dx=0000", "int10 ax=0100 bx=0000 cx=FFFF dx=0000",
        "int10 ax=0100 bx=0000 cx=0D0E dx=0000",
    };
    EXPECT_EQ(pc.bios, expected);
}

TEST_F(PaletteTest, FontLoadsAllGlyphsIntoBlockZero) {
    uint8_t glyphs[4096];
    for (int i = 0; i < 4096; ++i) glyphs[i] = static_cast<uint8_t>(i * 13);
    pc.run([&] { load_font(glyphs); });
    ASSERT_EQ(pc.bios.size(), 1u);
    // BH is the bytes per glyph, 0x10, BL the block, CX the glyph count, 0x100, and DX the first
    // character; 256 glyphs of 16 bytes make the 4096.
    EXPECT_EQ(pc.bios[0], "int10 ax=1100 bx=1000 cx=0100 dx=0000");
    EXPECT_EQ(0, std::memcmp(pc.font, glyphs, 4096));
}

}  // namespace
