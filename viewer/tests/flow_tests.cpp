// The whole program on the stand-in PC: keys in, frames, registers, text
// memory and the player's calls out.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/assets.h"
#include "fake_pc.h"
#include "palette.h"
#include "pc_io.h"
#include "scroll.h"
#include "viewer.h"

namespace {

// Scan codes, set 1; a break code is the make code + 0x80.
constexpr uint8_t ESC = 0x01, HOME = 0x47, UP = 0x48, PGUP = 0x49, END = 0x4F, DOWN = 0x50, PGDN = 0x51;
// The tests send this code as a key with no action in the viewer.
constexpr uint8_t LETTER_A = 0x1E;

// The key loop runs from about 2.8 s on (fades and the slide before it).
constexpr uint64_t kViewOpenMs = 3000;

// Collects key bytes with their arrival times. Both methods return the script itself so calls can
// be chained, and they append in call order, which need not be time order; FlowTest::run sorts
// before use.
struct Script {
    std::vector<fake::Key> keys;
    // A press is two bytes: the make code at at_ms and the break code hold_ms later. tap(DOWN,
    // 3000) gives 0x50 at 3000 ms and 0xD0 at 3030 ms.
    Script& tap(uint8_t key, uint64_t at_ms, uint64_t hold_ms = 30) {
        keys.push_back({at_ms, key});
        keys.push_back({at_ms + hold_ms, static_cast<uint8_t>(key | 0x80)});
        return *this;
    }
    // The cursor-block keys send 0xE0 before both the make and the break code. Prefix and code
    // carry the same time, so their order in the list is what keeps them paired.
    Script& extended(uint8_t key, uint64_t at_ms, uint64_t hold_ms = 30) {
        keys.push_back({at_ms, 0xE0});
        keys.push_back({at_ms, key});
        keys.push_back({at_ms + hold_ms, 0xE0});
        keys.push_back({at_ms + hold_ms, static_cast<uint8_t>(key | 0x80)});
        return *this;
    }
};

// Runs the program on a fake PC and reads the results back out of its records. GoogleTest builds a
// new fixture for each test, so the machine starts fresh, while the program's own globals live on
// between tests.
struct FlowTest : ::testing::Test {
    fake::FakePc pc;
    int exit_code = -1;

    void run(Script script, uint64_t limit_ms = 60000) {
        // The sort must be stable: an 0xE0 prefix and its code have equal times, and swapping them
        // would turn one extended key into something else.
        std::stable_sort(script.keys.begin(), script.keys.end(),
                         [](const fake::Key& a, const fake::Key& b) { return a.at_ms < b.at_ms; });
        pc.script_keys(script.keys);
        // Stores the program's own top_row beside the register values of the same frame, so a test
        // can tell a view at rest on a row from one still on its way there.
        pc.on_each_frame = [](fake::Frame& f) { f.top_row = top_row; };
        fake_music::calls.clear();
        // A program that never leaves its key loop would hang the test. This event ends it after
        // limit_ms of machine time with exit code 99, distinct from the normal 0 and from the
        // initial -1.
        const int limit = pc.machine.add_event(
            [](void* m, pc::Nanoseconds) { static_cast<pc::Machine*>(m)->request_exit(99); }, &pc.machine);
        pc.machine.arm_event(limit, limit_ms * pc::kNsPerMs);
        char name[] = "kestraline";
        char* argv[] = {name, nullptr};
        exit_code = pc::run_program(pc.machine, dos_main, 1, argv);
    }

    // Frames while the view is open (status bar fully in).
    std::vector<fake::Frame> view_frames() const {
        std::vector<fake::Frame> out;
        for (const auto& f : pc.frames)
            if (f.line_compare == 383) out.push_back(f);
        return out;
    }

    // Rows the view rested on for a while, in order.
    std::vector<int> rests() const {
        // A row counts as a rest once six frames in a row show the same start address with preset
        // 0. Testing run for exactly 5 reports a long rest once, and the comparison with
        // out.back() drops a second rest on the same row.
        std::vector<int> out;
        const auto frames = view_frames();
        size_t run = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool same =
                i > 0 && frames[i].start == frames[i - 1].start && frames[i].preset == 0 && frames[i - 1].preset == 0;
            run = same ? run + 1 : 0;
            // Row 0 of text memory holds the status bar, so release row 0 is at start address 80:
            // 80 / 80 - 1 = 0, and 8800 / 80 - 1 = 109.
            const int row = frames[i].start / 80 - 1;
            if (run == 5 && (out.empty() || out.back() != row)) out.push_back(row);
        }
        return out;
    }

    // Line compare values as each three-register update left them.
    std::vector<uint16_t> split_lines() const {
        // Replays the recorded CRTC writes and rebuilds the 10-bit line compare from its three
        // registers. The values set here are overwritten before the first result is stored,
        // because an update writes all three.
        std::vector<uint16_t> out;
        uint8_t regs[0x19] = {0};
        regs[0x07] = 0x1F;
        regs[0x09] = 0x4F;
        regs[0x18] = 0xFF;
        int index = 0, writes = 0;
        for (const auto& w : pc.writes) {
            if (w.port == 0x3D4) index = w.value;
            if (w.port != 0x3D5 || (index != 0x07 && index != 0x09 && index != 0x18)) continue;
            regs[index] = w.value;
            // Counting to three works for both writers, though apply_split_line and set_split_line
            // write the registers in different orders. For 383 (0x17F) register 0x18 holds 0x7F,
            // bit 4 of 0x07 adds 0x100 and bit 6 of 0x09 is clear.
            if (++writes % 3 == 0)
                out.push_back(static_cast<uint16_t>(regs[0x18] | (regs[0x07] & 0x10) << 4 | (regs[0x09] & 0x40) << 3));
        }
        return out;
    }
};

TEST_F(FlowTest, MovesStopAtTheFirstAndLastRow) {
    Script s;
    uint64_t t = kViewOpenMs;
    // A full page is 24 rows at 8 scan lines a frame, so 48 frames or about 0.7 s; the 1000 ms
    // spacing lets it finish and rest before the next key.
    for (int i = 0; i < 4; ++i) s.tap(PGDN, t += 1000);          // 24, 48, 72, 96
    s.tap(DOWN, t += 1000);                                      // 97
    for (int i = 0; i < 3; ++i) s.tap(DOWN, t += 300);           // 98 .. 100
    // A full page from row 100 would reach 124, so the move is cut short at 109, the last top row:
    // rows 109 to 132 fill the 24 rows above the status bar.
    s.tap(PGDN, t += 500);                                       // 9 rows to 109
    for (uint8_t key : {DOWN, END, PGDN}) s.tap(key, t += 400);  // nothing
    for (int i = 0; i < 4; ++i) s.tap(PGUP, t += 1000);          // 85, 61, 37, 13
    for (int i = 0; i < 3; ++i) s.extended(UP, t += 1000);       // 12, 11, 10 from the cursor block
    s.tap(PGUP, t += 500);                                       // 10 rows to 0
    for (uint8_t key : {UP, HOME, PGUP}) s.tap(key, t += 400);   // nothing
    s.tap(END, t += 500);                                        // 109, 218 frames
    s.tap(HOME, t += 4000);                                      // 0
    s.tap(ESC, t += 4000);
    run(s);
    EXPECT_EQ(exit_code, 0);
    const std::vector<int> expected = {0, 24, 48, 72, 96, 97, 98, 99, 100, 109, 85, 61, 37, 13, 12, 11, 10, 0, 109, 0};
    EXPECT_EQ(rests(), expected);
    // rests() sees only where moves end; this checks the bounds during the moves as well.
    for (const auto& f : view_frames()) {
        ASSERT_GE(f.top_row, 0);
        ASSERT_LE(f.top_row, 109);
    }
}

TEST_F(FlowTest, HeldKeysAtTheBoundsMoveNothingAndLightNoIndicator) {
    Script s;
    s.tap(UP, kViewOpenMs, 500).tap(PGUP, kViewOpenMs + 600, 300).tap(HOME, kViewOpenMs + 1000, 300);
    // End takes 218 frames, a little over 3 s, so the keys from 5500 ms on arrive with the view
    // already at the bottom.
    s.tap(END, kViewOpenMs + 1500);
    s.tap(DOWN, kViewOpenMs + 5500, 500).tap(PGDN, kViewOpenMs + 6100, 300).tap(END, kViewOpenMs + 6500, 300);
    s.tap(ESC, kViewOpenMs + 7000);
    run(s);
    int at_top = 0, at_bottom = 0;
    for (const auto& f : view_frames()) {
        // All three conditions are needed to pick frames at rest on the bound, since frames of the
        // move to the end may rightly show a lit indicator. 0x13 is the unlit attribute, 0x1B the
        // lit one.
        if (f.top_row == 0 && f.preset == 0 && f.start == 80) {
            ++at_top;
            EXPECT_EQ(f.up_indicator, 0x13);
        }
        if (f.top_row == 109 && f.preset == 0 && f.start == 80 * 110) {
            ++at_bottom;
            EXPECT_EQ(f.down_indicator, 0x13);
        }
    }
    // The expectations above sit inside conditions and would pass if no frame matched, so the
    // counts prove that many frames were checked.
    EXPECT_GT(at_top, 100);
    EXPECT_GT(at_bottom, 100);
    EXPECT_EQ(rests(), (std::vector<int>{0, 109}));
}

// The view's top, 16 x start/80 + preset, moves by the same amount every
// frame of a move and never back.
struct Glide {
    const char* name;
    uint8_t key;
    uint64_t hold_ms;
    // Scan lines the view must advance in each frame of the move.
    int line_step;
    int rows;  // moved without a break; 0: as long as the key is held
};
struct GlideTest : FlowTest, ::testing::WithParamInterface<Glide> {};

// Skips the still frames, counts the frames that advance by exactly line_step, then requires the
// view to stand still to the end. An uneven or backward step ends the count early and fails the
// last part.
TEST_P(GlideTest, TheViewGlidesEvenlyAndNeverBack) {
    const Glide& c = GetParam();
    Script s;
    s.tap(c.key, kViewOpenMs, c.hold_ms).tap(ESC, kViewOpenMs + 5000);
    run(s);
    const auto frames = view_frames();
    size_t i = 1;
    while (i < frames.size() && frames[i].top() == frames[i - 1].top()) ++i;
    size_t moving = 0;
    while (i + moving < frames.size() && frames[i + moving].top() - frames[i + moving - 1].top() == c.line_step)
        ++moving;
    for (size_t k = i + moving; k < frames.size(); ++k) ASSERT_EQ(frames[k].top(), frames[k - 1].top()) << k;
    // A move must end on a whole row: 16 / 4 = 4 frames a row for a held Down, 16 / 8 = 2 for PgDn
    // and End.
    EXPECT_EQ(static_cast<int>(moving) % (16 / c.line_step), 0);
    const int rows = static_cast<int>(moving) * c.line_step / 16;
    if (c.rows) {
        EXPECT_EQ(rows, c.rows);
    } else {  // one row per 4 frames for the whole hold: 1000 ms is 70 frames
        // 70 frames at 4 a row make 17.5 rows, so either neighbour is accepted.
        EXPECT_GE(rows, 17);
        EXPECT_LE(rows, 18);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, GlideTest,
                         ::testing::Values(Glide{"HeldDown", DOWN, 1000, 4, 0}, Glide{"PgDn", PGDN, 30, 8, 24},
                                           Glide{"End", END, 30, 8, 109}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(FlowTest, ATapMovesOneRowAndEscDuringAPageDoesNothing) {
    Script s;
    // The break code comes 2 ms after the make, well inside one frame of about 14 ms, yet the
    // whole row must still be moved.
    s.tap(DOWN, kViewOpenMs, 2);  // shorter than a frame
    s.tap(PGDN, kViewOpenMs + 500);
    // Lands 200 ms into a page that lasts about 0.7 s, and is released again before the page ends.
    s.tap(ESC, kViewOpenMs + 700, 60);  // while the page moves
    s.tap(ESC, kViewOpenMs + 3000);
    run(s);
    EXPECT_EQ(rests(), (std::vector<int>{0, 1, 25}));
    ASSERT_EQ(fake_music::calls.size(), 4u);
    EXPECT_EQ(fake_music::calls[2].substr(0, 8), "fade_out");
    // The number from character 10 of the recorded call is compared as a time in milliseconds. Had
    // the first Esc been obeyed, the fade would have begun before the second one at 6000 ms.
    EXPECT_GE(std::stoi(fake_music::calls[2].substr(10)), static_cast<int>(kViewOpenMs + 3000));
}

TEST_F(FlowTest, OtherKeysOnlyResetTheIndicatorsAndNeverReachDos) {
    Script s;
    // Pushed by hand because the break code must come long after the letter: Down is still
    // physically held from 500 to 2000 ms, but the letter has to stop the scrolling.
    s.keys.push_back({kViewOpenMs, DOWN});            // held ...
    s.keys.push_back({kViewOpenMs + 500, LETTER_A});  // ... until a letter arrives
    s.keys.push_back({kViewOpenMs + 600, LETTER_A | 0x80});
    s.keys.push_back({kViewOpenMs + 2000, DOWN | 0x80});
    s.tap(0x3B, kViewOpenMs + 2500);  // F1
    s.tap(ESC, kViewOpenMs + 3000);
    for (uint64_t t = kViewOpenMs + 3100; t < kViewOpenMs + 8000; t += 250)
        s.tap(LETTER_A, t);  // typed during the exit
    run(s);
    const auto frames = view_frames();
    int moving_lit = 0;
    bool lit_after_letter = false;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].top() != frames[i - 1].top()) moving_lit += frames[i].down_indicator == 0x1B;
    }
    const auto r = rests();
    ASSERT_EQ(r.size(), 2u);
    // 500 ms is 35 frames, or 8.75 rows at 4 frames a row; the range leaves room for the row in
    // progress to be completed.
    EXPECT_GE(r[1], 8);  // about 500 ms of Down
    EXPECT_LE(r[1], 10);
    for (const auto& f : frames)
        if (f.top_row == r[1] && f.preset == 0) lit_after_letter |= f.down_indicator != 0x13 || f.up_indicator != 0x13;
    EXPECT_GT(moving_lit, 20);
    EXPECT_FALSE(lit_after_letter);
    // Scripted makes also go into the type-ahead buffer, and whatever stayed there would be handed
    // to DOS after the program ends.
    EXPECT_EQ(pc.type_ahead, 0);
    EXPECT_GT(pc.flushes, 100);
}

TEST_F(FlowTest, StartUpOpeningAndExitInTheirOrder) {
    Script s;
    s.tap(ESC, kViewOpenMs);
    run(s);
    EXPECT_EQ(exit_code, 0);
    // the video BIOS calls, repeated fade steps counted
    std::vector<std::string> calls;
    // Folds a run of equal calls into one entry with a count. find() still matches after " x2" has
    // been appended, because the entry keeps the original line at its start.
    for (const auto& line : pc.bios) {
        if (!calls.empty() && calls.back().find(line) != std::string::npos) {
            const auto x = calls.back().find(" x");
            const int n = x == std::string::npos ? 1 : std::stoi(calls.back().substr(x + 2));
            calls.back() = line + " x" + std::to_string(n + 1);
        } else {
            calls.push_back(line);
        }
    }
    // The order is part of the check. The x127 entry is 63 + 1 + 63 and spans the whole time the
    // view is open, so a video BIOS call made while viewing would split it and fail the
    // comparison.
    const std::vector<std::string> expected = {
        "int10 ax=1017 bx=0000 cx=0100 dx=0000",      // get_palette(saved_palette)
        "int10 ax=1012 bx=0000 cx=0100 dx=0000 x63",  // fade_out(10) from full white
        "int10 ax=0003 bx=0000 cx=0000 dx=0000",      // mode 3
        "int10 ax=0300 bx=0000 cx=0000 dx=0000",      // hide_cursor
        "int10 ax=0100 bx=0000 cx=FFFF dx=0000",
        "int10 ax=1012 bx=0000 cx=0100 dx=0000",  // fade_out(0): one step of black
        "int10 ax=1100 bx=1000 cx=0100 dx=0000",  // load_font
        // fade_in(20): 63 steps and saved_palette; then the exit's fade_out(40): 63 steps
        "int10 ax=1012 bx=0000 cx=0100 dx=0000 x127",
        "int10 ax=0600 bx=0700 cx=0000 dx=184F",  // clear screen
        "int10 ax=0200 bx=0000 cx=0000 dx=0000",
        "int10 ax=0003 bx=0000 cx=0000 dx=0000",  // mode 3 again
        "int10 ax=0300 bx=0000 cx=0000 dx=0000",  // hide_cursor
        "int10 ax=0100 bx=0000 cx=FFFF dx=0000",
        "int10 ax=0200 bx=0000 cx=0000 dx=0800",  // cursor to row 8, column 0
        "int10 ax=0100 bx=0000 cx=0D0E dx=0000",  // restore_cursor
    };
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(fake_music::calls.size(), 4u);
    EXPECT_EQ(fake_music::calls[0], "startup 1");
    EXPECT_EQ(fake_music::calls[1].substr(0, 5), "start");
    EXPECT_EQ(fake_music::calls[2].substr(0, 8), "fade_out");
    EXPECT_EQ(fake_music::calls[3].substr(0, 4), "stop");
    EXPECT_EQ(pc.keyboard_resets, 2);
}

TEST_F(FlowTest, TheStatusBarSlidesInAndOutAndTheEndScreenBouncesInNinetyFiveFrames) {
    Script s;
    s.tap(ESC, kViewOpenMs);
    run(s);
    std::vector<uint16_t> expected;
    for (uint16_t v = 399; v >= 383; --v) expected.push_back(v);
    for (uint16_t v = 384; v <= 400; ++v) expected.push_back(v);
    expected.push_back(400);  // set_split_line(400) after the mode set
    // The end screen falls, then bounces twice and begins a third. The fall grows by one line a
    // frame (1, 2, 3 ...) and is cut off at 0, where 22 - 28 would go below. The first bounce
    // rises by 19, 18, 17 ... to 190 and falls the same way; the second starts with 11 and peaks
    // at 66.
    const uint16_t bounce[] = {400, 399, 397, 394, 390, 385, 379, 372, 364, 355, 345, 334, 322, 309, 295, 280,
                               264, 247, 229, 210, 190, 169, 147, 124, 100, 75,  49,  22,  0,   19,  37,  54,
                               70,  85,  99,  112, 124, 135, 145, 154, 162, 169, 175, 180, 184, 187, 189, 190,
                               190, 189, 187, 184, 180, 175, 169, 162, 154, 145, 135, 124, 112, 99,  85,  70,
                               54,  37,  19,  0,   0,   11,  21,  30,  38,  45,  51,  56,  60,  63,  65,  66,
                               66,  65,  63,  60,  56,  51,  45,  38,  30,  21,  11,  0,   0,   3,   5};
    static_assert(sizeof bounce / sizeof bounce[0] == 95);
    expected.insert(expected.end(), std::begin(bounce), std::end(bounce));
    expected.push_back(0x1FF);  // reset_display
    EXPECT_EQ(split_lines(), expected);

    // one value a frame, as the frames after the second mode set show them
    ASSERT_EQ(pc.mode_set_times.size(), 2u);
    std::vector<uint16_t> shown;
    // The number of frames recorded before the second mode set is also the index of the first
    // frame after it.
    for (size_t i = pc.mode_set_frames[1]; i < pc.frames.size(); ++i) shown.push_back(pc.frames[i].line_compare);
    // One frame without a split plus the 95 of the bounce; the last value, 0x1FF, is written too
    // late to appear in a recorded frame.
    ASSERT_EQ(shown.size(), 96u);
    EXPECT_EQ(shown[0], 400);  // set_split_line(400): no split yet
    EXPECT_TRUE(std::equal(std::begin(bounce), std::end(bounce), shown.begin() + 1));

    // the slide steps are 50 ms apart
    std::vector<pc::Nanoseconds> slide;
    // Each split update writes register 0x18 once, so its write times are the times of the steps.
    // The first 17 belong to the opening slide from 399 to 383, giving 16 gaps, each allowed to be
    // 20 us off.
    int index = 0;
    for (const auto& w : pc.writes) {
        if (w.port == 0x3D4) index = w.value;
        if (w.port == 0x3D5 && index == 0x18) slide.push_back(w.at);
    }
    for (int i = 1; i < 17; ++i)
        EXPECT_NEAR(double(slide[static_cast<size_t>(i)] - slide[static_cast<size_t>(i - 1)]), 50e6, 20e3) << i;
}

TEST_F(FlowTest, TheEndScreenStandsAtTheTopWithTheCursorBelowItsCredits) {
    Script s;
    s.tap(ESC, kViewOpenMs);
    // Keeps typing through the exit, so the checks below also show that stray keys neither reach
    // the screen nor stay in the buffer.
    for (uint64_t t = kViewOpenMs + 100; t < kViewOpenMs + 6000; t += 200) s.tap(LETTER_A, t);
    run(s);
    EXPECT_EQ(0, std::memcmp(pc.text, end_screen, END_SCREEN_BYTES));
    // The rest of the 25 rows must be blank cells: a space (0x20) with the grey-on-black attribute
    // 0x07.
    for (size_t i = END_SCREEN_BYTES; i < 25 * 160; i += 2) {
        ASSERT_EQ(pc.text[i], 0x20) << i;
        ASSERT_EQ(pc.text[i + 1], 0x07) << i;
    }
    EXPECT_EQ(pc.cursor_position, 0x0800);
    EXPECT_EQ(pc.cursor_shape, 0x0D0E);
    EXPECT_EQ(pc.start_address(), 0);
    EXPECT_EQ(pc.line_compare(), 0x1FF);
    EXPECT_EQ(pc.type_ahead, 0);
    EXPECT_EQ(pc.mode_sets, 2);
    // reset_display writes 0x1FF to the registers but leaves this variable alone, so it keeps the
    // value from the end of the status bar's slide out.
    EXPECT_EQ(split_line, 400);
}

TEST_F(FlowTest, TheViewOpensOnReleaseRowZeroWithTheStatusBlueChanged) {
    Script s;
    s.tap(ESC, kViewOpenMs);
    // The exit changes palette, text and registers, so the open view has to be checked from inside
    // the run. The event fires 10 ms before Esc arrives.
    pc.machine.arm_event(pc.machine.add_event(
                             [](void* p, pc::Nanoseconds) {
                                 auto& self = *static_cast<fake::FakePc*>(p);
                                 // the view as it stands before Esc
                                 EXPECT_EQ(self.dac[3], 8);
                                 // Bytes 3 to 5 are the red, green and blue of palette entry 1;
                                 // the two comparisons below require the other 255 entries to
                                 // equal saved_palette.
                                 EXPECT_EQ(self.dac[4], 4);
                                 EXPECT_EQ(self.dac[5], 15);
                                 EXPECT_EQ(0, std::memcmp(self.dac + 6, saved_palette + 6, 768 - 6));
                                 EXPECT_EQ(0, std::memcmp(self.dac, saved_palette, 3));
                                 EXPECT_EQ(self.start_address(), 80);
                                 EXPECT_EQ(self.line_compare(), 383);
                                 EXPECT_EQ(0, std::memcmp(self.font, viewer_font, 4096));
                                 EXPECT_EQ(0, std::memcmp(self.text + 160, release_screen, RELEASE_SCREEN_BYTES));
                                 EXPECT_EQ(self.text[74],
                                           status_bar[74]);  // row 0 outside the bar holds the status bar
                                 EXPECT_EQ(self.cursor_shape, 0xFFFF);
                             },
                             &pc),
                         (kViewOpenMs - 10) * pc::kNsPerMs);
    run(s);
    EXPECT_EQ(last_row, 132);
}

TEST_F(FlowTest, AShortReleaseScreenNeverMovesDown) {
    // Ten rows of 160 bytes; the final two bytes stay zero because the loop stops before them.
    // copy_release_image receives no length, only the image. Being static, the array can be used
    // in the captureless lambda below.
    static uint8_t image[10 * 160 + 2];
    for (size_t i = 0; i < 10 * 160; i += 2) {
        image[i] = 'x';
        image[i + 1] = 7;
    }
    Script s;
    s.tap(DOWN, kViewOpenMs, 300).tap(END, kViewOpenMs + 400).tap(PGDN, kViewOpenMs + 600).tap(ESC, kViewOpenMs + 1000);
    // This test bypasses run(), which would start dos_main with the real release screen. The keys
    // therefore go in unsorted, which is fine as the taps above are already in time order.
    pc.script_keys(s.keys);
    pc.on_each_frame = [](fake::Frame& f) { f.top_row = top_row; };
    pc.run([] {
        // Stands in for the program's start-up: the scroll variables are globals and would
        // otherwise keep what an earlier test left in them.
        set_scroll_defaults();
        init_viewer();
        run_viewer(copy_release_image(image));
    });
    EXPECT_EQ(last_row, 9);
    for (const auto& f : view_frames()) {
        // Ten rows fit in the 24 above the status bar, so Down, End and PgDn must all leave the
        // start address at 80.
        ASSERT_EQ(f.start, 80);
        ASSERT_EQ(f.preset, 0);
        ASSERT_EQ(f.down_indicator, 0x13);
    }
    EXPECT_GT(view_frames().size(), 50u);
}

}  // namespace
