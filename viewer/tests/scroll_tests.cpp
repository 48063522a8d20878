/*
 * Runs the scrolling and split-screen routines on a simulated PC and checks them from two sides:
 * the exact order of CRTC register writes, and the frames the simulated screen showed. Globals
 * such as display_start, line_step and split_line carry the input, and the row moves also update
 * display_start, so the fixture restores the defaults before each test. Cases that need other
 * values set them just before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "fake_pc.h"
#include "scroll.h"

namespace {

// The CRTC writes as "RR=VV" lines, register and value in hex.
std::vector<std::string> crtc_writes(const fake::FakePc& pc, size_t from = 0) {
    std::vector<std::string> out;
    // A data write belongs to the last index written, so from must not fall between an index write
    // and its data; -1 means no index has been seen yet.
    int index = -1;
    for (size_t i = from; i < pc.writes.size(); ++i) {
        const auto& w = pc.writes[i];
        if (w.port == 0x3D4) index = w.value;
        if (w.port == 0x3D5) {
            char line[8];
            std::snprintf(line, sizeof line, "%02X=%02X", index, w.value);
            out.push_back(line);
        }
    }
    return out;
}

struct ScrollTest : ::testing::Test {
    fake::FakePc pc;
    void SetUp() override { set_scroll_defaults(); }
};

TEST_F(ScrollTest, RowMovesWriteTheirPresetsAndStartAddressInOrder) {
    // A row is 80 cells and 16 scan lines, and step_count is 16 / line_step - 1. Moving up from
    // 800 first writes start 720 (0x02D0) with preset 12, a net move of 4 lines, then lowers the
    // preset to 0. Moving down raises the preset first and changes the start last. The final case
    // wraps in 16 bits: 0 - 80 is 0xFFB0.
    const struct {
        bool down;
        uint8_t line_step;
        uint16_t step_count;
        uint16_t start;
        uint16_t end;
        std::vector<std::string> writes;
    } cases[] = {
        {false, 4, 3, 800, 720, {"0C=02", "0D=D0", "08=0C", "08=08", "08=04", "08=00"}},
        {true, 4, 3, 800, 880, {"08=04", "08=08", "08=0C", "0C=03", "0D=70", "08=00"}},
        {false, 8, 1, 80, 0, {"0C=00", "0D=00", "08=08", "08=00"}},
        {true, 8, 1, 8800, 8880, {"08=08", "0C=22", "0D=B0", "08=00"}},
        {false, 4, 3, 0, 0xFFB0, {"0C=FF", "0D=B0", "08=0C", "08=08", "08=04", "08=00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "down" : "up") << " step " << int(c.line_step) << " from "
                                        << c.start);
        pc.writes.clear();
        display_start = c.start;
        line_step = c.line_step;
        step_count = c.step_count;
        pc.run([&] { c.down ? scroll_view_down() : scroll_view_up(); });
        EXPECT_EQ(display_start, c.end);
        EXPECT_EQ(crtc_writes(pc), c.writes);
    }
}

// What the frames show while the view moves: the top goes one way only, by
// the same number of scan lines every frame.
TEST_F(ScrollTest, TheViewsTopMovesEvenlyOneFrameAtATime) {
    const struct {
        bool down;
        uint8_t line_step;
        uint16_t step_count;
        int rows;
    } cases[] = {{true, 4, 3, 3}, {false, 4, 3, 3}, {true, 8, 1, 5}, {false, 8, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "down" : "up") << " step " << int(c.line_step));
        display_start = 800;
        // set_display_start programs the registers but leaves display_start alone, so both are set
        // here. The delay lets the new start reach the screen before the logs are cleared.
        pc.run([&] { set_display_start(800); });
        pc.run([] { delay(50); });
        pc.writes.clear();
        pc.frames.clear();
        line_step = c.line_step;
        step_count = c.step_count;
        pc.run([&] {
            for (int r = 0; r < c.rows; ++r) c.down ? scroll_view_down() : scroll_view_up();
            delay(50);
        });
        const int direction = c.down ? 1 : -1;
        const int first = 160, last = 160 + direction * 16 * c.rows;
        std::vector<int> tops;
        for (const auto& f : pc.frames) tops.push_back(f.top());
        size_t i = 0;
        while (i < tops.size() && tops[i] == first) ++i;
        ASSERT_LT(i, tops.size());
        const size_t moving = static_cast<size_t>(16 / c.line_step * c.rows);
        for (size_t k = 0; k < moving; ++k)
            ASSERT_EQ(tops[i + k], first + direction * c.line_step * static_cast<int>(k + 1)) << "frame " << k;
        for (size_t k = i + moving; k < tops.size(); ++k) ASSERT_EQ(tops[k], last);
        // the start address changes only in a vertical retrace
        for (size_t k = 1; k < pc.writes.size(); ++k) {
            // Masking off the low bit matches both start address registers, 0x0C and 0x0D.
            const bool start_address = pc.writes[k - 1].port == 0x3D4 && (pc.writes[k - 1].value & 0xFE) == 0x0C;
            if (pc.writes[k].port == 0x3D5 && start_address) {
                EXPECT_TRUE(pc.writes[k].in_retrace);
            }
        }
    }
}

TEST_F(ScrollTest, SplitLineBitsGoToLineCompareOverflowAndMaximumScanLine) {
    const struct {
        uint16_t line;
        uint8_t overflow_before, max_scan_before;
        uint8_t compare, overflow, max_scan;
    } cases[] = {
        {383, 0x0F, 0x4F, 0x7F, 0x1F, 0x0F},   {400, 0x00, 0x00, 0x90, 0x10, 0x00},
        {0x1FF, 0xEF, 0xFF, 0xFF, 0xFF, 0xBF}, {0x200, 0xFF, 0x0F, 0x00, 0xEF, 0x4F},
        {0x3FF, 0x00, 0x00, 0xFF, 0x10, 0x40}, {5, 0x1F, 0x4F, 0x05, 0x0F, 0x0F},
        {0, 0x1F, 0x4F, 0x00, 0x0F, 0x0F},
    };
    for (bool with_wait : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (with_wait ? "set_split_line " : "apply_split_line ") << c.line);
            pc.crtc[0x07] = c.overflow_before;
            pc.crtc[0x09] = c.max_scan_before;
            pc.writes.clear();
            // 77 is a marker: set_split_line takes its line as an argument and must leave
            // split_line unchanged.
            split_line = with_wait ? 77 : c.line;
            pc.run([&] { with_wait ? set_split_line(c.line) : apply_split_line(); });
            EXPECT_EQ(pc.crtc[0x18], c.compare);
            EXPECT_EQ(pc.crtc[0x07], c.overflow);
            EXPECT_EQ(pc.crtc[0x09], c.max_scan);
            EXPECT_EQ(split_line, with_wait ? 77 : c.line);
            const auto w = crtc_writes(pc);
            ASSERT_EQ(w.size(), 3u);
            if (with_wait) {
                EXPECT_EQ(w[0].substr(0, 2), "09");
                EXPECT_EQ(w[1].substr(0, 2), "18");
                EXPECT_EQ(w[2].substr(0, 2), "07");
                EXPECT_TRUE(pc.writes[0].in_retrace);
            } else {
                EXPECT_EQ(w[0].substr(0, 2), "18");
                EXPECT_EQ(w[1].substr(0, 2), "07");
                EXPECT_EQ(w[2].substr(0, 2), "09");
            }
        }
    }
}

TEST_F(ScrollTest, SetSplitLineLandsInANewFrameEachCall) {
    pc.run([] {
        for (uint16_t l = 400; l > 390; --l) set_split_line(l);
        delay(30);
    });
    std::vector<uint16_t> seen;
    for (const auto& f : pc.frames)
        if (seen.empty() || seen.back() != f.line_compare) seen.push_back(f.line_compare);
    const std::vector<uint16_t> expected = {0x3FF, 400, 399, 398, 397, 396, 395, 394, 393, 392, 391};
    EXPECT_EQ(seen, expected);
    // The list above merges equal neighbours, so it shows that no value was skipped or half
    // written but not how long each stayed; this count shows that one call takes one frame.
    int frames_at_398 = 0;
    for (const auto& f : pc.frames) frames_at_398 += f.line_compare == 398;
    EXPECT_EQ(frames_at_398, 1);
}

TEST_F(ScrollTest, DisplayStartWritesAndReset) {
    display_start = 0x1234;
    pc.run([] { apply_display_start(); });
    EXPECT_EQ(crtc_writes(pc), (std::vector<std::string>{"0C=12", "0D=34"}));
    pc.writes.clear();
    pc.run([] { set_display_start(4096); });
    EXPECT_EQ(crtc_writes(pc), (std::vector<std::string>{"0D=00", "0C=10"}));
    EXPECT_EQ(display_start, 0x1234);
    pc.writes.clear();
    // These values make the reset change both high bits of the split line: 0x1FF needs bit 4 of 07
    // set and bit 6 of 09 cleared.
    pc.crtc[0x07] = 0x00;
    pc.crtc[0x09] = 0x4F;
    pc.run([] { reset_display(); });
    EXPECT_EQ(pc.start_address(), 0);
    EXPECT_EQ(pc.line_compare(), 0x1FF);
    EXPECT_EQ(crtc_writes(pc), (std::vector<std::string>{"0D=00", "0C=00", "09=0F", "18=FF", "07=10"}));
}

TEST_F(ScrollTest, DefaultsAreTheRowAndSplitOfTextMode) {
    // Moves three settings off their defaults so that the call has to write them again.
    display_start = 5;
    split_line = 3;
    line_step = 8;
    set_scroll_defaults();
    EXPECT_EQ(display_start, 0);
    EXPECT_EQ(row_cells, 80);
    EXPECT_EQ(row_height, 16);
    EXPECT_EQ(line_step, 4);
    EXPECT_EQ(step_count, 3);
    EXPECT_EQ(split_line, 400);
}

}  // namespace
