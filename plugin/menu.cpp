/*
 * Reads a menu definition through the host, draws its screen and items and hands over to the key
 * loop. menu_main() sets the order: begin_menu_call() clears settings and state,
 * load_menu_definition() fills the settings and the item table and draws the items as it reads
 * them, and prepare_loop() tags the first item before run_menu_loop(). The attract cycle works on
 * the same globals. Items, colours and cycle PEXes count from 1, so the number in a key is also
 * its table index.
 */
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

// Each numbered() call overwrites this one buffer, so its result must be used before the next
// call.
char key_name[KEY_NAME_SIZE];

// Every text field holds what its key's limit keeps; numbers go through one
// small buffer.
static_assert(sizeof(MenuSettings::ansi) >= DEFINITION_KEYS[DEF_ANSI].limit);
static_assert(sizeof(MenuSettings::pex) >= DEFINITION_KEYS[DEF_PEX].limit);
static_assert(sizeof(MenuSettings::rolline) >= DEFINITION_KEYS[DEF_ROLLINE].limit);
static_assert(sizeof(MenuSettings::fkeys) >= DEFINITION_KEYS[DEF_FKEYS].limit);
static_assert(sizeof(MenuSettings::cycle_pex[0]) >= DEFINITION_KEYS[DEF_PEX_N].limit);
static_assert(sizeof(MenuItem::text) >= DEFINITION_KEYS[DEF_T_N].limit);
static_assert(LIMIT_HOTKEY >= DEFINITION_KEYS[DEF_K_N].limit);
// read_number() asks for LIMIT_NUMBER bytes whatever the table says, so a number key with a larger
// limit would be cut short; this stops the build instead.
constexpr bool numbers_fit() {
    for (const DefinitionKeyFormat& key : DEFINITION_KEYS)
        if (key.value == VALUE_NUMBER && key.limit > LIMIT_NUMBER) return false;
    return true;
}
static_assert(numbers_fit());

void read_text(const char* key, char* buffer, int16_t limit) { host_get_ini(menu_path, key, buffer, limit); }

const char* numbered(DefinitionKey key, int16_t n) {
    host_sprintf(key_name, DEFINITION_KEYS[key].name, n);
    return key_name;
}

// Keys by their place in the format's table, with the limit it gives.
void read_text(DefinitionKey key, char* buffer) {
    read_text(DEFINITION_KEYS[key].name, buffer, DEFINITION_KEYS[key].limit);
}

void read_text(DefinitionKey key, int16_t n, char* buffer) {
    read_text(numbered(key, n), buffer, DEFINITION_KEYS[key].limit);
}

int16_t read_number(const char* key) {
    char value[LIMIT_NUMBER];
    host_get_ini(menu_path, key, value, LIMIT_NUMBER);
    return host_atoi(value);
}

int16_t read_number(DefinitionKey key) { return read_number(DEFINITION_KEYS[key].name); }

int16_t read_number(DefinitionKey key, int16_t n) { return read_number(numbered(key, n)); }

// Bounds only the top; a negative count passes through, and a loop from 1 then runs no times.
int16_t clamp_count(int16_t n) { return n > MAX_COUNT ? MAX_COUNT : n; }

bool valid_item(int16_t i) { return i >= 0 && i < TABLE_SIZE; }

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
    item.x = read_number(DEF_X_N, i);
    item.y = read_number(DEF_Y_N, i);
    char hotkey[LIMIT_HOTKEY];
    read_text(DEF_K_N, i, hotkey);
    // Only the first character counts, in upper case; codes from 80h up are passed as negative
    // numbers.
    item.hotkey = host_toupper(static_cast<int16_t>(static_cast<signed char>(hotkey[0])));
    read_text(DEF_T_N, i, item.text);
}

}  // namespace

// Clears the globals that begin_menu_call() leaves alone, so that a further call in the same
// process does not find the items and colours of the one before.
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

// A tag colour of 0 means no tagging; attract_step() reads the same 0 as the choice to fade the
// selected item.
void draw_item_tagged(int16_t i) {
    if (tagcolor == 0 || !valid_item(i)) return;
    draw_item(i, tagcolor, tagback);
}

// With inf = 3 the item is drawn three times in place, in colours 1 to 3 with a delay after each,
// and keeps the last of them, not normcolor.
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

    read_text(DEF_ANSI, s.ansi);
    read_text(DEF_PEX, s.pex);
    s.inf = clamp_count(read_number(DEF_INF));
    for (int16_t j = 1; j <= s.inf; ++j) s.inf_colors[j] = read_number(DEF_INF_N, j);

    // The screen comes before the items, which are drawn on top of it; clearing later would wipe
    // them.
    clear_screen();
    host_menu_function(PEX_MENU_SHOW_SCREEN, s.ansi);
    if (host_strlen(s.pex) != 0) host_menu_function(PEX_MENU_RUN_PEX, s.pex);

    s.fadeout = read_number(DEF_FADEOUT);
    s.aftercol = read_number(DEF_AFTERCOL);
    s.rolly = read_number(DEF_ROLLY);
    read_text(DEF_ROLLINE, s.rolline);
    s.infdelay = read_number(DEF_INFDELAY);
    s.away = read_number(DEF_AWAY);
    // The colours must be read before the item loop, which draws with normcolor and normback as it
    // goes.
    tagcolor = read_number(DEF_TAGCOLOR);
    tagback = read_number(DEF_TAGBACK);
    normcolor = read_number(DEF_NORMCOLOR);
    normback = read_number(DEF_NORMBACK);
    // A negative count would put the attract cycle and Tab before the table.
    int16_t count = clamp_count(read_number(DEF_ITEMS));
    items = count < 0 ? 0 : count;
    s.dead = read_number(DEF_DEAD);
    s.fade = clamp_count(read_number(DEF_FADE));
    read_text(DEF_FKEYS, s.fkeys);

    s.attract_delay = read_number(host_connection_speed == 0 ? DEF_L_DELAY : DEF_O_DELAY);

    for (int16_t p = 1; p <= CYCLE_PEX_COUNT; ++p) read_text(DEF_PEX_N, p, s.cycle_pex[p]);
    // Narrowed to a signed byte: 200 would be kept as -56.
    for (int16_t j = 1; j <= s.fade; ++j) s.fade_colors[j] = static_cast<int8_t>(read_number(DEF_FADE_N, j));

    for (int16_t i = 1; i <= items; ++i) {
        read_item(i);
        if (s.inf == 0)
            draw_item_normal(i);
        else
            fade_in_item(i);
    }
}

void prepare_loop() {
    menu_state.selected = 1;
    menu_state.roll_pos = 0;
    // The colour cycle starts on the last item, so the definition must be loaded by now.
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
    // Comes first because it wipes menu_settings, which the load then fills.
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
