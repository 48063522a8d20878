// The HSC-Tracker song: plays a module in place, one timer tick at a time,
// through opl_write. Its state is the tracker's: order position, row, speed,
// and per channel the instrument, the frequency and its manual slide.
#pragma once

#include <cstdint>

#include "pc_io.h"

// HSC note bytes: 1..96 play a note (eight octaves of twelve, octave x 12 +
// note + 1), 0 is an empty cell, 0x7F and 97..126 a pause (key off); bit 7
// set makes the cell an instrument change, the effect byte naming it.
constexpr uint8_t HSC_FIRST_NOTE = 1;
constexpr uint8_t HSC_LAST_NOTE = 96;

// Starts the song from position 0, row 0, at two ticks a row: sets the chip
// up and loads instruments 0..8 into channels 1..9. The module must fit
// (hsc_module_fits) with `patterns` whole patterns, and stay in place while
// the song plays; it is read through far_read.
void hsc_song_start(far_address module, uint8_t patterns);
// One tick; true when it played a row.
bool hsc_song_tick();

uint8_t hsc_song_position();            // the order position played next (0..49)
uint8_t hsc_song_pattern();             // the pattern that position plays, markers resolved
uint8_t hsc_song_row();                 // the row played next (0..63)
const uint8_t* hsc_song_instruments();  // per channel, nine
// The channels on which the latest row started a note: bit c for channel c + 1.
uint16_t hsc_song_started_channels();
// Per channel, nine: the note byte (1..96) of the note last started.
const uint8_t* hsc_song_started_notes();
