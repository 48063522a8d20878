// The HSC-Tracker module as the tracker writes it, and the checks that make
// playing it in place safe. The module is far data, read through far_read.
//
// Layout: 128 instruments of 12 bytes, an order list of 51 bytes, then the
// patterns, each 64 rows x 9 channels x 2 bytes (note, effect).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc_io.h"

constexpr size_t HSC_INSTRUMENTS = 128;
constexpr size_t HSC_INSTRUMENT_BYTES = 12;
constexpr size_t HSC_ORDER_OFFSET = HSC_INSTRUMENTS * HSC_INSTRUMENT_BYTES;  // 1536
constexpr size_t HSC_ORDER_ENTRIES = 51;
constexpr size_t HSC_PATTERNS_OFFSET = HSC_ORDER_OFFSET + HSC_ORDER_ENTRIES;  // 1587
constexpr size_t HSC_ROWS = 64;
constexpr size_t HSC_CHANNELS = 9;
constexpr size_t HSC_CELL_BYTES = 2;
constexpr size_t HSC_ROW_BYTES = HSC_CHANNELS * HSC_CELL_BYTES;
constexpr size_t HSC_PATTERN_BYTES = HSC_ROWS * HSC_ROW_BYTES;  // 1152
constexpr size_t HSC_MAX_PATTERNS = 50;
// Positions count 0..49: the tracker wraps from 49 to 0; the 51st entry is
// never reached.
constexpr uint8_t HSC_POSITIONS = 50;
// An order entry with bit 7 set is no pattern: 0x80..0xB1 jumps to the
// position in its low bits, anything above ends the song.
constexpr uint8_t HSC_ORDER_MARKER = 0x80;
constexpr uint8_t HSC_ORDER_END_FIRST = 0xB2;
constexpr uint8_t HSC_ORDER_POSITION_MASK = 0x7F;

// The module's length from its order list: the patterns that the positions
// before the first jump or end marker name (the highest plus one, at most 50).
// Positions after that marker are never reached in order and may be filler.
size_t hsc_module_bytes(far_address module);

// True when playing the order list can only ever reach patterns: position 0
// holds a pattern (at most 49) and the marker that ends the list jumps back
// to one (or ends the song, which restarts at position 0).
bool hsc_module_playable(far_address module);

// The whole patterns in a module of `bytes` bytes (0 when it is shorter than
// its instruments, order list and one pattern), at most 50.
uint8_t hsc_patterns_in(size_t bytes);

// True when a module of `bytes` bytes can be played in place: playable, and
// every pattern its order list names is there in full.
bool hsc_module_fits(far_address module, size_t bytes);
