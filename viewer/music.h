// The viewer's seam to its music player: an HSC-Tracker module player that
// runs from the timer tick (INT 1Ch) and drives an AdLib at 0x388/0x389.
// The viewer calls only these; hsc_player.cpp is the player behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc_io.h"

constexpr int PLAYER_STATUS_BYTES = 40;
constexpr int MUSIC_CHANNELS = 9;
// The status block: per-channel groups of nine, then the song position.
constexpr int PLAYER_STATUS_NOTES = 0;  // the last note started (HSC note byte 1..96)
constexpr int PLAYER_STATUS_INSTRUMENTS = 9;
constexpr int PLAYER_STATUS_LEVELS = 18;     // channel_levels: bytes 18..26
constexpr int PLAYER_STATUS_NEW_NOTES = 27;  // 0xFF: a note started in the latest tick
constexpr int PLAYER_STATUS_POSITION = 36;
constexpr int PLAYER_STATUS_PATTERN = 37;
constexpr int PLAYER_STATUS_ROW = 38;  // the row played next
constexpr int PLAYER_STATUS_PLAYING = 39;
constexpr uint8_t PLAYER_STATUS_TRUE = 0xFF;
constexpr uint8_t CHANNEL_SILENT = 0xFF;
// Position, pattern and row after music_start refused a module that does not
// fit the format: it stays silent until the next start.
constexpr uint8_t MODULE_REFUSED = 0xFF;

// The viewer's copy of the player's status, filled by music_read_levels.
// Defined by the viewer.
extern uint8_t player_status[PLAYER_STATUS_BYTES];

void music_startup(int argc, char** argv);  // at program start: "/#" as the last argument prints the credit line
// (Re)starts the module of `bytes` bytes from position 0; hooks INT 1Ch once.
// The module (far data) is played in place and must stay unchanged until music_stop.
void music_start(far_address module, size_t bytes);
void music_read_levels();  // copies the player's status into player_status
void music_fade_out();     // every operator down to silence over 63 ticks; playing goes on
void music_stop();         // restores INT 1Ch, zeroes OPL registers 0x20..0xDF
