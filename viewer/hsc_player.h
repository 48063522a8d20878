// kestraline's HSC-Tracker player behind music.h, written as a resident DOS
// player is: it hooks the BIOS timer tick (INT 1Ch) through DOS INT 21h
// 35h/25h, moves the song on by one tick per interrupt (hsc_song.h) and
// drives the OPL2 only through the AdLib ports (opl2.h).
//
// The status block is worked out from the module, not read back from the
// chip, so the levels move on a machine without a card too.
#pragma once

#include <cstdint>

// Levels: a note starts at min(15, (128 - A1 - A2) / 8) and drops by one a tick.
constexpr int LEVEL_TOP = 15;
constexpr int LEVEL_LOUDEST = 128;
constexpr int LEVEL_ATTENUATION_DIVISOR = 8;
// The fade: one 0.75 dB step per tick on every operator, 63 steps to silence.
constexpr uint8_t FADE_STEPS = 63;

// Printed after "- " when the last argument is "/#"; with it the line fits
// the 80 columns of a DOS screen.
extern const char PLAYER_CREDIT[];
