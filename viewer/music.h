// The viewer's seam to its music player: an HSC-Tracker module player that
// runs from the timer tick (INT 1Ch) and drives an AdLib at 0x388/0x389.
// The viewer calls only these; the player behind them belongs to the platform.
#pragma once

#include <cstdint>

constexpr int PLAYER_STATUS_BYTES = 40;
constexpr int MUSIC_CHANNELS = 9;
constexpr int PLAYER_STATUS_LEVELS = 18;         // channel_levels: bytes 18..26
constexpr uint8_t CHANNEL_SILENT = 0xFF;

// The viewer's copy of the player's status, filled by music_read_levels.
// Defined by the viewer.
extern uint8_t player_status[PLAYER_STATUS_BYTES];

void music_startup(int argc, char** argv);       // at program start: "/#" as the last argument prints the credit line
void music_start(const uint8_t* module);          // (re)starts the module from position 0; hooks INT 1Ch once
void music_read_levels();                         // copies the player's status into player_status
void music_fade_out();                            // every operator down to silence over 63 ticks; playing goes on
void music_stop();                                // restores INT 1Ch, zeroes OPL registers 0x20..0xDF
