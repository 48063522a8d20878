// What the plug-in sends to the caller's ANSI terminal, the one way back to
// the host (a keystroke in the PC keyboard buffer), and the hook through
// which the host hands over keys that have no character.
#pragma once

#include <cstdint>

// Special keys: the PC keyboard scan code in the high byte, 0 in the low.
constexpr int16_t KEY_F1 = 0x3B00;
constexpr int16_t KEY_HOME = 0x4700;
constexpr int16_t KEY_UP = 0x4800;
constexpr int16_t KEY_LEFT = 0x4B00;
constexpr int16_t KEY_RIGHT = 0x4D00;
constexpr int16_t KEY_END = 0x4F00;
constexpr int16_t KEY_DOWN = 0x5000;

// The caller's 80x25 screen: columns up to 79 and rows up to 24 are
// positioned (goto_xy), and the colour numbers that send a colour.
constexpr int16_t LAST_COLUMN = 79;
constexpr int16_t LAST_ROW = 24;
constexpr int16_t SCREEN_COLUMNS = 80;
constexpr int16_t FOREGROUND_COUNT = 16;
constexpr int16_t BACKGROUND_COUNT = 8;

// The one place for a special key between the hook and the key decoder.
// Lives as long as the plug-in is loaded; room for one key only.
extern uint8_t function_key_pending;
extern int16_t pending_function_key;

void send_foreground(int16_t colour);  // 0..15, anything else sends nothing
void send_background(int16_t colour);  // 0..7, anything else sends nothing
void goto_xy(int16_t x, int16_t y);    // nothing when x > 79 or y > 24
void clear_screen();
void stuff_key(int16_t c);              // low 8 bits of c, scan code 0
void install_key_hook();                // may end the plug-in (no ANSI)
int16_t on_function_key(int16_t code);  // 1 = taken
