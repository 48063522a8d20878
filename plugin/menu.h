// The menu definition, the item table and the working state of one call,
// and the start-up from the entry to the first pass of the loop.
#pragma once

#include <cstdint>

#include "menu_keys.h"

constexpr int16_t ROLLINE_FIELD = 80;  // holds the 78 characters the limit keeps
constexpr int16_t KEY_NAME_SIZE = 40;

struct MenuSettings {
    char ansi[LIMIT_ANSI];
    char pex[LIMIT_PEX];
    int16_t inf;
    int16_t inf_colors[TABLE_SIZE];
    int16_t fadeout, aftercol, rolly, infdelay, away, dead, fade;
    char rolline[ROLLINE_FIELD];
    char fkeys[LIMIT_FKEYS];
    int16_t attract_delay;
    char cycle_pex[CYCLE_PEX_COUNT + 1][LIMIT_PEX];
    int8_t fade_colors[TABLE_SIZE];
};

struct MenuItem {
    int16_t x;
    int16_t y;
    int16_t hotkey;
    char text[LIMIT_TEXT];
};

struct MenuState {
    int16_t selected;
    int16_t current_key;
    int16_t previous_key;
    int32_t poll_count;
    int16_t fade_step;
    int16_t fade_item;
    int16_t last_fade_item;
    int16_t roll_pos;
};

// One call of menu_main: settings and state.
extern MenuSettings menu_settings;
extern MenuState menu_state;

// Kept while the plug-in is loaded, across redraws: the items, their count
// and the four draw colours.
extern MenuItem menu_items[TABLE_SIZE];
extern int16_t items;
extern int16_t tagcolor, tagback, normcolor, normback;

// The path of the definition file, for the redraw that Escape asks for.
extern const char* menu_path;

void menu_main(int16_t argc, char** argv);
void begin_menu_call();  // the values set once at entry, not by a redraw
void load_menu_definition(const char* path);
void prepare_loop();  // the highlight on item 1, the attract cycle on the last
void fade_in_item(int16_t i);
void draw_item_normal(int16_t i);
void draw_item_tagged(int16_t i);

// Everything a fresh load of the plug-in starts with (zeroed item table,
// no pending special key). The loader's own start; the tests use it too.
void reset_loaded_plugin();
