/*
 * Checks what draw_activity_bar puts into text row 0 for given channel levels. Each test sets the
 * levels of the fake music player through draw, which runs the drawing as a program on the fake
 * PC, and then inspects the text memory and the recorded accesses. The levels are global and
 * outlive a test, so each draw passes all nine.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "activity_bar.h"
#include "fake_pc.h"

namespace {

struct ActivityBarTest : ::testing::Test {
    fake::FakePc pc;
    void SetUp() override {
        // A pattern of period 3 over two-byte cells, using values the bar does not draw, so a
        // write to a wrong cell shows.
        for (int i = 0; i < 160; ++i) pc.text[i] = static_cast<uint8_t>(0xC0 + i % 3);
    }
    void draw(std::initializer_list<uint8_t> levels) {
        int i = 0;
        for (uint8_t l : levels) fake_music::levels[i++] = l;
        pc.run([] { draw_activity_bar(); });
    }
};

// The cases sit on both sides of each change of character. 255 is blank like 0..2 but keeps the
// bright attribute 0x1B.
TEST_F(ActivityBarTest, LevelScale) {
    const struct {
        uint8_t level, character, attribute;
    } cases[] = {
        {0, 0x20, 0x13},   {1, 0x20, 0x13},   {2, 0x20, 0x13},   {3, 0xFA, 0x13},  {4, 0xFA, 0x13},   {5, 0xF9, 0x13},
        {6, 0xF9, 0x13},   {7, 0x2D, 0x13},   {8, 0x2D, 0x13},   {9, 0x07, 0x13},  {10, 0x07, 0x13},  {11, 0x04, 0x13},
        {12, 0x04, 0x13},  {13, 0xFE, 0x1B},  {14, 0xFE, 0x1B},  {15, 0xFE, 0x1B}, {127, 0xFE, 0x1B}, {128, 0xFE, 0x1B},
        {200, 0xFE, 0x1B}, {254, 0xFE, 0x1B}, {255, 0x20, 0x1B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level));
        const uint8_t l = c.level;
        draw({l, l, l, l, l, l, l, l, l});
        // Channels 1, 5 and 9 with their mirror columns 79 - c: 78, 74 and 70.
        for (int col : {1, 5, 9, 70, 74, 78}) {
            EXPECT_EQ(pc.text[2 * col], c.character) << "column " << col;
            EXPECT_EQ(pc.text[2 * col + 1], c.attribute) << "column " << col;
        }
    }
}

TEST_F(ActivityBarTest, ChannelsAreMirroredAndOnlyTheirCellsChange) {
    uint8_t before[160];
    std::memcpy(before, pc.text, 160);
    draw({15, 11, 9, 7, 5, 3, 0, 255, 13});
    const uint8_t expected[9][2] = {{0xFE, 0x1B}, {0x04, 0x13}, {0x07, 0x13}, {0x2D, 0x13}, {0xF9, 0x13},
                                    {0xFA, 0x13}, {0x20, 0x13}, {0x20, 0x1B}, {0xFE, 0x1B}};
    // Built from the old row with just the 18 channel cells replaced, so the comparison also
    // proves the other cells unchanged.
    uint8_t row[160];
    std::memcpy(row, before, 160);
    for (int c = 1; c <= 9; ++c) {
        for (int col : {c, 79 - c}) {
            row[2 * col] = expected[c - 1][0];
            row[2 * col + 1] = expected[c - 1][1];
        }
        EXPECT_EQ(bar_cells[c][CELL_CHARACTER], expected[c - 1][0]);
    }
    EXPECT_EQ(0, std::memcmp(row, pc.text, 160));
    EXPECT_EQ(pc.text[0], before[0]);
    EXPECT_EQ(pc.text[158], before[158]);
    EXPECT_EQ(pc.text[160], 0x20);  // row 1 untouched
}

TEST_F(ActivityBarTest, ReadsTheLevelsOnceBetweenTwoRetraceWaits) {
    // The counter runs on across tests, so only the difference counts.
    const int reads = fake_music::reads;
    draw({255, 255, 255, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(fake_music::reads, reads + 1);
    EXPECT_TRUE(pc.bios.empty());
    EXPECT_TRUE(pc.writes.empty());
    // The drawing must return while the display is still blanked.
    EXPECT_TRUE(pc.display_disabled());
}

}  // namespace
