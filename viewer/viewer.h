// kestraline's program flow: start-up, the interactive view with its key
// loop, and the exit with the bouncing end screen. dos_main (pc_io.h) is the
// main program.
#pragma once

#include <cstdint>

#include "vga.h"

extern int16_t last_row;        // last release_screen row, from copy_release_screen
extern int16_t top_row;         // release row on the view's top line
extern uint8_t scan_code;       // key of the current pass, 0xFF for none
extern uint16_t page_counter;   // rows moved by one PgUp or PgDn
extern Palette dac_buffer;      // the DAC as read when the view opens
extern uint16_t bounce_height;  // scan lines the end screen has risen, 800 = done
extern int16_t bounce_speed;    // change of bounce_height per frame

void init_viewer();
void run_viewer(int16_t last_row);
