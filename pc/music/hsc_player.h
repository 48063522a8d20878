// The platform's HSC-Tracker player behind viewer/music.h, written as a DOS
// player would be: it hooks the BIOS timer tick (INT 1Ch) through DOS INT 21h
// 35h/25h, moves the song on by one tick per interrupt with libadplug's HSC
// replayer, and drives the OPL2 only through the AdLib ports 0x388/0x389.
//
// The status block (see music.h) is worked out from the module, not read back
// from the chip, so the levels move on a machine without a card too.
#pragma once

#include <cstdint>

#include "viewer/music.h"
#include "dos/dos.h"
#include "core/timer_tick.h"

namespace pc {

// The interrupts it uses are named with the platform's DOS and timer:
// kUserTickVector (INT 1Ch), kDosVector with int21::kGetVector, kSetVector
// and kWriteString.

// Status block layout: per-channel groups of nine, then the song position.
constexpr int kStatusNotes = 0;
constexpr int kStatusInstruments = 9;
constexpr int kStatusLevels = PLAYER_STATUS_LEVELS;   // 18
constexpr int kStatusNewNotes = 27;
constexpr int kStatusPosition = 36;
constexpr int kStatusPattern = 37;
constexpr int kStatusRow = 38;
constexpr int kStatusPlaying = 39;
constexpr uint8_t kStatusTrue = 0xFF;

// Levels: a note starts at min(15, (128 - A1 - A2) / 8) and drops by one a tick.
constexpr int kLevelTop = 15;
constexpr int kLevelLoudest = 128;
constexpr int kLevelAttenuationDivisor = 8;
// The fade: one 0.75 dB step per tick on every operator, 63 steps to silence.
constexpr uint8_t kFadeSteps = 63;

// Printed after "- " when the last argument is "/#"; with it the line fits
// the 80 columns of a DOS screen.
extern const char kPlayerCredit[];
// What music_startup matches as the last argument.
extern const char kCreditSwitch[];

}  // namespace pc
