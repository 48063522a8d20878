#include "activity_bar.h"

#include "palette.h"
#include "pc_io.h"
#include "vga.h"

uint8_t player_status[PLAYER_STATUS_BYTES];
uint8_t bar_cells[MUSIC_CHANNELS + 1][2];

namespace {

constexpr uint8_t BLANK = 0x20;
constexpr uint8_t CYAN_ON_BLUE = 0x13;
constexpr uint8_t BRIGHT_CYAN_ON_BLUE = 0x1B;

// The level scale: each threshold that the level passes replaces the glyph,
// in this order (viewer_font draws them growing).
struct LevelStep {
    uint8_t above;
    uint8_t character;
};
constexpr LevelStep LEVEL_STEPS[] = {
    {2, 0xFA},   // small dot
    {4, 0xF9},   // larger dot
    {6, 0x2D},   // dash
    {8, 0x07},   // bullet
    {10, 0x04},  // diamond
    {12, 0xFE},  // square
};
constexpr uint8_t BRIGHT_ABOVE = 12;
constexpr uint16_t RIGHT_EDGE_COLUMN = TEXT_COLUMNS - 1;  // channel c also at 79 - c

}  // namespace

void draw_activity_bar() {
    wait_retrace();
    music_read_levels();
    for (int c = 1; c <= MUSIC_CHANNELS; ++c) {
        const uint8_t level = player_status[PLAYER_STATUS_LEVELS + c - 1];
        uint8_t* cell = bar_cells[c];
        cell[CELL_CHARACTER] = BLANK;
        cell[CELL_ATTRIBUTE] = CYAN_ON_BLUE;
        for (const LevelStep& step : LEVEL_STEPS)
            if (level > step.above) cell[CELL_CHARACTER] = step.character;
        if (level > BRIGHT_ABOVE) cell[CELL_ATTRIBUTE] = BRIGHT_CYAN_ON_BLUE;
        if (level == CHANNEL_SILENT) cell[CELL_CHARACTER] = BLANK;
    }
    wait_retrace();
    for (int c = 1; c <= MUSIC_CHANNELS; ++c) {
        text_write_block(static_cast<uint16_t>(2 * c), bar_cells[c], 2);
        text_write_block(static_cast<uint16_t>(2 * (RIGHT_EDGE_COLUMN - c)), bar_cells[c], 2);
    }
}
