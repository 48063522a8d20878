// The attract cycle that keeps the menu alive while the caller is idle:
// the roller's glint along the information line, the colour cycle over
// one item, the cycle PEXes at each wrap and the random next item.
#pragma once

#include <cstdint>

// The roller's window: five cells, dark grey, light grey, yellow, light
// grey, dark grey, on black.
constexpr int16_t ROLL_WINDOW = 5;

void attract_step();  // nothing unless poll_count > attract_delay and fade != 0
void roll_step();
void pick_fade_item();
