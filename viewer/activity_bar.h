// The music activity bar: one cell per FM channel at both ends of the status
// bar (text-buffer row 0), its glyph growing with the channel's level.
#pragma once

#include <cstdint>

#include "music.h"

constexpr int CELL_CHARACTER = 0;
constexpr int CELL_ATTRIBUTE = 1;

// Rebuilt on every draw; index 1..9 is the channel, entry 0 unused.
extern uint8_t bar_cells[MUSIC_CHANNELS + 1][2];

// Reads the player's levels and writes the 18 cells of row 0.
void draw_activity_bar();
