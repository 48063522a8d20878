// The viewer's palette: the one found at start, the one the fades step, and
// the text-mode services around them (retrace wait, cursor, font).
#pragma once

#include <cstdint>

#include "vga.h"

extern Palette saved_palette;        // read at start-up; the target of fade_in
extern Palette work_palette;         // what the fades step and write
extern uint16_t saved_palette_sum;   // sum of saved_palette's 768 components
extern uint16_t saved_cursor_shape;  // start line high, end line low, as the BIOS reports it

void get_palette(uint8_t* buffer);         // 256 entries through the BIOS
void set_palette(const uint8_t* palette);  // 256 entries through the BIOS
void fade_out(uint16_t step_ms);           // work_palette down to black, 1 per step
void fade_in(uint16_t step_ms);            // work_palette up to saved_palette
void write_dac(const uint8_t* palette);    // through the ports, two halves, each started in retrace
void read_dac(uint8_t* buffer);            // through the ports
void wait_retrace();                       // to the next blanking, out of any vertical retrace
void hide_cursor();
void restore_cursor();
void load_font(const uint8_t* glyphs);  // 256 glyphs of 16 bytes into font block 0
