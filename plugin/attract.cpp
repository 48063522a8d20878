/*
 * Animates the idle menu by one step when attract_step() finds the poll count past the delay; each
 * step sets the count back to 0. With a tag colour set, the roller moves and a randomly picked
 * item runs through the fade colours; without one, the selected item does. Position and colour
 * step stay in menu_state between calls.
 */
#include "attract.h"

#include "host_api.h"
#include "menu.h"
#include "terminal.h"

namespace {

constexpr int16_t roll_colors[ROLL_WINDOW] = {8, 7, 14, 7, 8};
constexpr int16_t ATTRACT_BACKGROUND = 0;

// The window's first column c shows rolline[c + 1]: the first two characters never show.
constexpr int16_t ROLL_INDEX_OFFSET = 1;
constexpr int16_t ROLL_TAIL = ROLL_WINDOW - 1;

void paint_item(int16_t i, int16_t foreground, bool with_text) {
    const MenuItem& item = menu_items[i];
    send_foreground(foreground);
    goto_xy(item.x, item.y);
    send_background(ATTRACT_BACKGROUND);
    if (with_text) host_printf("%s", item.text);
}

void tag_mode_step() {
    MenuSettings& s = menu_settings;
    MenuState& st = menu_state;
    if (host_strlen(s.rolline) != 0) roll_step();
    st.poll_count = 0;
    st.fade_step += 1;
    // With fade 3 the steps go 2, 3, then 4 wraps to 1. Only the wrap runs the PEXes and changes
    // the item.
    if (st.fade_step > s.fade) {
        st.fade_step = 1;
        for (int16_t p = 1; p <= CYCLE_PEX_COUNT; ++p) {
            if (host_strlen(s.cycle_pex[p]) != 0) host_menu_function(PEX_MENU_RUN_PEX, s.cycle_pex[p]);
        }
        // Without items there is nothing to pick from; the cycle stays on record 0.
        if (items > 0) pick_fade_item();
    }
    paint_item(st.fade_item, s.fade_colors[st.fade_step], true);
}

void fade_highlight_step() {
    MenuSettings& s = menu_settings;
    MenuState& st = menu_state;
    st.poll_count = 0;
    st.fade_step += 1;
    if (st.fade_step > s.fade) st.fade_step = 1;
    // Off the items, the colours and the cursor move are still sent; only the text is left out.
    const bool is_item = st.selected >= 1 && st.selected <= items;
    paint_item(st.selected, s.fade_colors[st.fade_step], is_item);
}

}  // namespace

void attract_step() {
    MenuState& st = menu_state;
    if (!(st.poll_count > static_cast<int32_t>(menu_settings.attract_delay)) || menu_settings.fade == 0) return;
    if (tagcolor != 0)
        tag_mode_step();
    else
        fade_highlight_step();
}

// Needs items > 0, since it divides by it. Each test is dropped for counts where it could leave
// nothing to accept: with 2 items, ruling out the selected one and the last draw could loop for
// ever.
void pick_fade_item() {
    MenuState& st = menu_state;
    for (;;) {
        st.last_fade_item = st.fade_item;
        st.fade_item = static_cast<int16_t>(static_cast<uint16_t>(host_rand()) % items + 1);
        if (st.fade_item == st.selected && items > 1) continue;
        if (st.fade_item == st.last_fade_item && items > 2) continue;
        return;
    }
}

void roll_step() {
    const MenuSettings& s = menu_settings;
    MenuState& st = menu_state;
    const int16_t n = static_cast<int16_t>(host_strlen(s.rolline));
    send_background(ATTRACT_BACKGROUND);
    st.roll_pos += 1;
    // With n = 20 the window starts at columns 1 to 16; at 16 the indices are 17 to 21 and only 17
    // to 19 print.
    if (st.roll_pos > n - ROLL_TAIL) st.roll_pos = 1;
    for (int16_t k = 0; k < ROLL_WINDOW; ++k) {
        goto_xy(static_cast<int16_t>(st.roll_pos + k), s.rolly);
        send_foreground(roll_colors[k]);
        const int16_t index = static_cast<int16_t>(st.roll_pos + k + ROLL_INDEX_OFFSET);
        if (index < n) host_putc(static_cast<signed char>(s.rolline[index]));
    }
}
