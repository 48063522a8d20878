// The menu definition file's format: its keys, the limit each is read with
// and what counts the numbered ones. lumette reads the file through this
// table, and pexhost's home check knows the format from the same table.
#pragma once

#include <cstdint>

// Tables count from 1; entry 0 is never used. Counts read from the file
// above MAX_COUNT are clamped to it, so nothing past a table is touched.
constexpr int16_t MAX_COUNT = 99;
constexpr int16_t TABLE_SIZE = MAX_COUNT + 1;
constexpr int16_t CYCLE_PEX_COUNT = 5;

// Limits of the keys: a limit of L keeps L - 1 characters.
constexpr int16_t LIMIT_NUMBER = 5;
constexpr int16_t LIMIT_ANSI = 80;
constexpr int16_t LIMIT_PEX = 200;
constexpr int16_t LIMIT_ROLLINE = 79;
constexpr int16_t LIMIT_FKEYS = 100;
constexpr int16_t LIMIT_HOTKEY = 2;
constexpr int16_t LIMIT_TEXT = 80;

enum DefinitionKey : uint8_t {
    DEF_ANSI,
    DEF_PEX,
    DEF_INF,
    DEF_INF_N,
    DEF_FADEOUT,
    DEF_AFTERCOL,
    DEF_ROLLY,
    DEF_ROLLINE,
    DEF_INFDELAY,
    DEF_AWAY,
    DEF_TAGCOLOR,
    DEF_TAGBACK,
    DEF_NORMCOLOR,
    DEF_NORMBACK,
    DEF_ITEMS,
    DEF_DEAD,
    DEF_FADE,
    DEF_FKEYS,
    DEF_L_DELAY,
    DEF_O_DELAY,
    DEF_PEX_N,
    DEF_FADE_N,
    DEF_X_N,
    DEF_Y_N,
    DEF_K_N,
    DEF_T_N,
    DEFINITION_KEY_COUNT
};

// away: how the screen leaves on Enter; 0 (or any other value) leaves it as it is.
constexpr int16_t AWAY_WIPE_DOWN = 1, AWAY_SCROLL_OFF = 2, AWAY_WIPE_UP = 3;
constexpr int16_t AWAY_LAST = AWAY_WIPE_UP;

// dead=1: each cursor key also comes as one of two capitals, the final
// letter of its ANSI sequence with the ESC [ lost, and the letter of its
// PC scan code (48h up, 50h down, 4Dh right, 4Bh left).
struct DeadLetters {
    char ansi, scan;
};
constexpr DeadLetters DEAD_UP = {'A', 'H'}, DEAD_DOWN = {'B', 'P'}, DEAD_RIGHT = {'C', 'M'}, DEAD_LEFT = {'D', 'K'};
constexpr bool is_dead_letter(DeadLetters letters, int16_t key) { return key == letters.ansi || key == letters.scan; }

enum KeyValue : uint8_t { VALUE_TEXT, VALUE_NUMBER };

enum KeyNumbering : uint8_t {
    NOT_NUMBERED,
    NUMBERED_BY_COUNT,   // 1 up to the value of count_key (at most MAX_COUNT)
    NUMBERED_CYCLE_PEX,  // always 1..CYCLE_PEX_COUNT
};

struct DefinitionKeyFormat {
    const char* name;  // numbered keys: a pattern with one "%d", numbers without leading zeros
    KeyValue value;
    int16_t limit;
    KeyNumbering numbering;
    DefinitionKey count_key;  // NUMBERED_BY_COUNT only
};

// Indexed by DefinitionKey, in the order lumette reads the keys.
constexpr DefinitionKeyFormat DEFINITION_KEYS[DEFINITION_KEY_COUNT] = {
    {"ansi", VALUE_TEXT, LIMIT_ANSI, NOT_NUMBERED, DEF_ANSI},
    {"pex", VALUE_TEXT, LIMIT_PEX, NOT_NUMBERED, DEF_PEX},
    {"inf", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_INF},
    {"inf_%d", VALUE_NUMBER, LIMIT_NUMBER, NUMBERED_BY_COUNT, DEF_INF},
    {"fadeout", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_FADEOUT},
    {"aftercol", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_AFTERCOL},
    {"rolly", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_ROLLY},
    {"rolline", VALUE_TEXT, LIMIT_ROLLINE, NOT_NUMBERED, DEF_ROLLINE},
    {"infdelay", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_INFDELAY},
    {"away", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_AWAY},
    {"tagcolor", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_TAGCOLOR},
    {"tagback", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_TAGBACK},
    {"normcolor", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_NORMCOLOR},
    {"normback", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_NORMBACK},
    {"items", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_ITEMS},
    {"dead", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_DEAD},
    {"fade", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_FADE},
    {"fkeys", VALUE_TEXT, LIMIT_FKEYS, NOT_NUMBERED, DEF_FKEYS},
    {"l_delay", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_L_DELAY},
    {"o_delay", VALUE_NUMBER, LIMIT_NUMBER, NOT_NUMBERED, DEF_O_DELAY},
    {"pex_%d", VALUE_TEXT, LIMIT_PEX, NUMBERED_CYCLE_PEX, DEF_PEX_N},
    {"fade_%d", VALUE_NUMBER, LIMIT_NUMBER, NUMBERED_BY_COUNT, DEF_FADE},
    {"x_%d", VALUE_NUMBER, LIMIT_NUMBER, NUMBERED_BY_COUNT, DEF_ITEMS},
    {"y_%d", VALUE_NUMBER, LIMIT_NUMBER, NUMBERED_BY_COUNT, DEF_ITEMS},
    {"k_%d", VALUE_TEXT, LIMIT_HOTKEY, NUMBERED_BY_COUNT, DEF_ITEMS},
    {"t_%d", VALUE_TEXT, LIMIT_TEXT, NUMBERED_BY_COUNT, DEF_ITEMS},
};
