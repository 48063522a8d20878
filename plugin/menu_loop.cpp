#include "menu_loop.h"

#include <cstdint>

#include "attract.h"
#include "host_api.h"
#include "menu.h"
#include "remote_keys.h"
#include "terminal.h"

bool menu_finished = false;
bool redraw_requested = false;

namespace {

constexpr int16_t KEY_TAB = 9;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESCAPE = 27;
constexpr int16_t KEY_BRACKET = '[';

// The keypad digits stand for the cursor keys.
constexpr int16_t DIGIT_UP = '8', DIGIT_DOWN = '2', DIGIT_LEFT = '4', DIGIT_RIGHT = '6';

// The screen rows and columns never reach this: the start of Down and Right.
constexpr int16_t FAR_EDGE = 255;

// Hotkeys are the characters 32..255 of the key code taken without sign.
constexpr uint16_t FIRST_HOTKEY = 32;
constexpr uint16_t LAST_HOTKEY = 255;

// The rows the away effects (menu_keys.h) wipe or scroll.
constexpr int16_t AWAY_FIRST_ROW = 1, AWAY_LAST_ROW = 24;
constexpr int16_t AWAY_SCROLL_LINES = 24;  // line feeds at the last row: the screen scrolls off

bool tag_mode() { return tagcolor != 0; }

bool in_fkeys(int16_t key) {
    const char* fkeys = menu_settings.fkeys;
    uint16_t n = host_strlen(fkeys);
    for (uint16_t k = 0; k < n && k < LIMIT_FKEYS; ++k) {
        if (static_cast<int16_t>(static_cast<signed char>(fkeys[k])) == key) return true;
    }
    return false;
}

void move_towards(Direction direction) {
    int16_t item = find_neighbour(direction);
    if (item != 0) move_selection(item);
}

// The dead-mode letters and the forms that lost their ESC: the cursor key
// they stand for, or 0.
int16_t convert_letter_form(int16_t key) {
    MenuState& st = menu_state;
    if (menu_settings.dead == 1) {
        if (is_dead_letter(DEAD_UP, key)) return KEY_UP;
        if (is_dead_letter(DEAD_DOWN, key)) return KEY_DOWN;
        if (is_dead_letter(DEAD_RIGHT, key)) return KEY_RIGHT;
        if (is_dead_letter(DEAD_LEFT, key)) return KEY_LEFT;
    }
    if (st.previous_key == KEY_BRACKET && key >= 'A' && key <= 'D') {
        st.previous_key = 0;
        switch (key) {
        case 'A': return KEY_UP;
        case 'B': return KEY_DOWN;
        case 'C': return KEY_RIGHT;
        default: return KEY_LEFT;
        }
    }
    return 0;
}

void wipe_row(int16_t row) {
    goto_xy(1, row);
    host_clear_eol();
    host_delay(static_cast<int32_t>(menu_settings.infdelay));
}

void run_away_effect() {
    const int32_t pause = menu_settings.infdelay;
    switch (menu_settings.away) {
    case AWAY_WIPE_DOWN:
        for (int16_t row = AWAY_FIRST_ROW; row <= AWAY_LAST_ROW; ++row) wipe_row(row);
        break;
    case AWAY_WIPE_UP:
        for (int16_t row = AWAY_LAST_ROW; row >= AWAY_FIRST_ROW; --row) wipe_row(row);
        break;
    case AWAY_SCROLL_OFF:
        goto_xy(1, AWAY_LAST_ROW);
        for (int16_t n = 0; n < AWAY_SCROLL_LINES; ++n) {
            host_printf("\n");
            host_delay(pause);
        }
        break;
    default: break;
    }
}

void fade_out_items() {
    const MenuSettings& s = menu_settings;
    if (s.fadeout != 1 || s.inf == 0) return;
    for (int16_t i = 1; i <= items; ++i) {
        const MenuItem& item = menu_items[i];
        for (int16_t j = s.inf; j >= 1; --j) {
            goto_xy(item.x, item.y);
            send_foreground(s.inf_colors[j]);
            send_background(normback);
            host_printf("%s", item.text);
            host_delay(static_cast<int32_t>(s.infdelay));
        }
    }
}

}  // namespace

int16_t find_neighbour(Direction direction) {
    const MenuItem& from = menu_items[menu_state.selected];
    const bool vertical = direction == Direction::Up || direction == Direction::Down;
    const bool towards_low = direction == Direction::Up || direction == Direction::Left;
    int16_t best_value = towards_low ? 0 : FAR_EDGE;
    int16_t best_item = 0;
    for (int16_t i = 1; i <= items; ++i) {
        if (i == menu_state.selected) continue;
        const MenuItem& item = menu_items[i];
        const int16_t same = vertical ? item.x : item.y, same_from = vertical ? from.x : from.y;
        const int16_t along = vertical ? item.y : item.x, along_from = vertical ? from.y : from.x;
        if (same != same_from) continue;
        // An equal value replaces the best: the highest-numbered of equals wins.
        if (towards_low ? (along < along_from && along >= best_value) : (along > along_from && along <= best_value)) {
            best_value = along;
            best_item = i;
        }
    }
    return best_item;
}

void move_selection(int16_t item) {
    MenuState& st = menu_state;
    draw_item_normal(st.selected);
    st.selected = item;
    if (!tag_mode()) return;  // the attract cycle shows the new highlight
    st.fade_step = menu_settings.fade + 1;
    if (st.fade_item != 0) draw_item_normal(st.fade_item);
    draw_item_tagged(st.selected);
}

void leave_menu() {
    fade_out_items();
    run_away_effect();
    send_foreground(menu_settings.aftercol);
    clear_screen();
    // A menu without items has no choice to hand over; not even a 0 byte.
    if (items > 0) stuff_key(static_cast<int16_t>(menu_items[menu_state.selected].hotkey & 0xFF));
    menu_finished = true;
}

void pass_key_through(int16_t key) {
    send_foreground(menu_settings.aftercol);
    clear_screen();
    stuff_key(static_cast<int16_t>(key & 0xFF));
    menu_finished = true;
}

void dispatch_key(int16_t key) {
    MenuState& st = menu_state;
    for (;;) {
        if (key == KEY_TAB) {
            draw_item_normal(st.selected);
            st.selected += 1;
            if (st.selected > items) st.selected = items;  // no wrap
            if (tag_mode()) {
                st.fade_step = menu_settings.fade + 1;
                draw_item_normal(st.fade_item);
                draw_item_tagged(st.selected);
            }
        }
        if (in_fkeys(key)) {
            pass_key_through(key);
            return;
        }
        if (key == KEY_UP || key == DIGIT_UP) move_towards(Direction::Up);
        if (key == KEY_DOWN || key == DIGIT_DOWN) move_towards(Direction::Down);
        if (key == KEY_LEFT || key == DIGIT_LEFT) move_towards(Direction::Left);
        if (key == KEY_RIGHT || key == DIGIT_RIGHT) move_towards(Direction::Right);

        const int16_t converted = convert_letter_form(key);
        if (converted == 0) break;
        key = converted;  // starts again from Tab: only its direction can match
    }

    if (key == KEY_ESCAPE && read_remote_key() == 0) {
        redraw_requested = true;
        return;
    }

    const uint16_t unsigned_key = static_cast<uint16_t>(key);
    if (unsigned_key >= FIRST_HOTKEY && unsigned_key <= LAST_HOTKEY && st.previous_key != KEY_BRACKET) {
        const int16_t wanted = host_toupper(key);
        // No stop at a match: of items sharing a hotkey the last one wins.
        for (int16_t i = 1; i <= items; ++i) {
            if (wanted == host_toupper(menu_items[i].hotkey)) move_selection(i);
        }
    }

    if (key == KEY_ENTER) leave_menu();
}

void run_loop_pass() {
    MenuState& st = menu_state;
    if (st.current_key != 0) st.previous_key = st.current_key;
    st.current_key = read_remote_key();
    // Saturates: with the attract cycle off nothing resets the count.
    if (st.poll_count < INT32_MAX) st.poll_count += 1;
    attract_step();
    // No key: nothing below matches 0, and the idle loop's passes stay cheap.
    if (st.current_key != 0) dispatch_key(st.current_key);
}

void run_menu_loop() {
    menu_finished = false;
    redraw_requested = false;
    while (!menu_finished) {
        run_loop_pass();
        if (redraw_requested) {
            // Iterative rather than re-entering: many Escapes must not grow the stack.
            redraw_requested = false;
            load_menu_definition(menu_path);
            prepare_loop();
        }
    }
}
