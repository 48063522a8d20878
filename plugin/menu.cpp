#include "menu.h"

#include "host_api.h"
#include "menu_loop.h"
#include "terminal.h"

MenuSettings menu_settings;
MenuState menu_state;
MenuItem menu_items[TABLE_SIZE];
int16_t items;
int16_t tagcolor, tagback, normcolor, normback;
const char* menu_path;

namespace {

char key_name[KEY_NAME_SIZE];

void read_text(const char* key, char* buffer, int16_t limit) {
    host_get_ini(menu_path, key, buffer, limit);
}

int16_t read_number(const char* key) {
    char value[LIMIT_NUMBER];
    host_get_ini(menu_path, key, value, LIMIT_NUMBER);
    return host_atoi(value);
}

const char* numbered(const char* pattern, int16_t n) {
    host_sprintf(key_name, pattern, n);
    return key_name;
}

int16_t clamp_count(int16_t n) {
    return n > MAX_COUNT ? MAX_COUNT : n;
}

bool valid_item(int16_t i) {
    return i >= 0 && i < TABLE_SIZE;
}

// The four outputs that draw one item in a given colour pair.
void draw_item(int16_t i, int16_t foreground, int16_t background) {
    const MenuItem& item = menu_items[i];
    goto_xy(item.x, item.y);
    send_foreground(foreground);
    send_background(background);
    host_printf("%s", item.text);
}

void read_item(int16_t i) {
    MenuItem& item = menu_items[i];
    item.x = read_number(numbered("x_%d", i));
    item.y = read_number(numbered("y_%d", i));
    char hotkey[LIMIT_HOTKEY];
    read_text(numbered("k_%d", i), hotkey, LIMIT_HOTKEY);
    item.hotkey = host_toupper(static_cast<int16_t>(static_cast<signed char>(hotkey[0])));
    read_text(numbered("t_%d", i), item.text, LIMIT_TEXT);
}

}  // namespace

void reset_loaded_plugin() {
    for (MenuItem& item : menu_items) item = MenuItem{};
    items = 0;
    tagcolor = tagback = normcolor = normback = 0;
    function_key_pending = 0;
    pending_function_key = 0;
}

void draw_item_normal(int16_t i) {
    if (!valid_item(i)) return;
    draw_item(i, normcolor, normback);
}

void draw_item_tagged(int16_t i) {
    if (tagcolor == 0 || !valid_item(i)) return;
    draw_item(i, tagcolor, tagback);
}

void fade_in_item(int16_t i) {
    const MenuItem& item = menu_items[i];
    for (int16_t j = 1; j <= menu_settings.inf; ++j) {
        goto_xy(item.x, item.y);
        send_foreground(menu_settings.inf_colors[j]);
        send_background(normback);
        host_printf("%s", item.text);
        host_delay(static_cast<int32_t>(menu_settings.infdelay));
    }
}

void load_menu_definition(const char* path) {
    menu_path = path;
    MenuSettings& s = menu_settings;

    read_text("ansi", s.ansi, LIMIT_ANSI);
    read_text("pex", s.pex, LIMIT_PEX);
    s.inf = clamp_count(read_number("inf"));
    for (int16_t j = 1; j <= s.inf; ++j) s.inf_colors[j] = read_number(numbered("inf_%d", j));

    clear_screen();
    host_menu_function(PEX_MENU_SHOW_SCREEN, s.ansi);
    if (host_strlen(s.pex) != 0) host_menu_function(PEX_MENU_RUN_PEX, s.pex);

    s.fadeout = read_number("fadeout");
    s.aftercol = read_number("aftercol");
    s.rolly = read_number("rolly");
    read_text("rolline", s.rolline, LIMIT_ROLLINE);
    s.infdelay = read_number("infdelay");
    s.away = read_number("away");
    tagcolor = read_number("tagcolor");
    tagback = read_number("tagback");
    normcolor = read_number("normcolor");
    normback = read_number("normback");
    // A negative count would put the attract cycle and Tab before the table.
    int16_t count = clamp_count(read_number("items"));
    items = count < 0 ? 0 : count;
    s.dead = read_number("dead");
    s.fade = clamp_count(read_number("fade"));
    read_text("fkeys", s.fkeys, LIMIT_FKEYS);

    s.attract_delay = read_number(host_connection_speed == 0 ? "l_delay" : "o_delay");

    for (int16_t p = 1; p <= CYCLE_PEX_COUNT; ++p) read_text(numbered("pex_%d", p), s.cycle_pex[p], LIMIT_PEX);
    for (int16_t j = 1; j <= s.fade; ++j) s.fade_colors[j] = static_cast<int8_t>(read_number(numbered("fade_%d", j)));

    for (int16_t i = 1; i <= items; ++i) {
        read_item(i);
        if (s.inf == 0) draw_item_normal(i);
        else fade_in_item(i);
    }
}

void prepare_loop() {
    menu_state.selected = 1;
    menu_state.roll_pos = 0;
    menu_state.fade_item = items;
    draw_item_tagged(1);
}

void begin_menu_call() {
    menu_state = MenuState{};
    menu_state.poll_count = 1;
    menu_state.fade_step = 1;
    menu_settings = MenuSettings{};
}

void menu_main(int16_t argc, char** argv) {
    begin_menu_call();

    if (argc <= 0) return;
    // The host always passes the path; without it there is nothing to show.
    // (argv ends with a null entry, so element 1 can be looked at for argc 1.)
    if (argv == nullptr || argv[1] == nullptr) return;

    install_key_hook();
    load_menu_definition(argv[1]);
    prepare_loop();
    run_menu_loop();
}
