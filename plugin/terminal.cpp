#include "terminal.h"

#include "host_api.h"

uint8_t function_key_pending = 0;
int16_t pending_function_key = 0;

namespace {

// ANSI SGR: 30..37 are the colours in ANSI order (black, red, green, yellow,
// blue, magenta, cyan, white); indexed here in PC attribute order. "0;"
// resets all attributes (and the background), "1;" selects the bright form.
constexpr const char* foreground_codes[FOREGROUND_COUNT] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
    "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m", "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};

constexpr const char* background_codes[BACKGROUND_COUNT] = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m", "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

// Black background, then erase the whole screen (ED 2), as one output.
constexpr const char* CLEAR_SCREEN_CODES = "\x1b[40m\x1b[2J";

constexpr int16_t CURSOR_BUFFER_SIZE = 80;

// BIOS keyboard service, store keystroke: AH = 05h, CH = scan code, CL = character.
constexpr uint16_t STORE_KEYSTROKE_AX = PEX_BIOS_STORE_KEYSTROKE << 8;

bool is_special_key(int16_t code) {
    switch (code) {
    case KEY_F1:
    case KEY_HOME:
    case KEY_UP:
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_END:
    case KEY_DOWN: return true;
    default: return false;
    }
}

}  // namespace

void send_foreground(int16_t colour) {
    if (colour >= 0 && colour < FOREGROUND_COUNT) host_printf("%s", foreground_codes[colour]);
}

void send_background(int16_t colour) {
    if (colour >= 0 && colour < BACKGROUND_COUNT) host_printf("%s", background_codes[colour]);
}

void goto_xy(int16_t x, int16_t y) {
    if (x > LAST_COLUMN || y > LAST_ROW) return;
    char sequence[CURSOR_BUFFER_SIZE];
    host_sprintf(sequence, "\x1b[%d;%dH", y, x);
    host_printf("%s", sequence);
}

void clear_screen() { host_printf("%s", CLEAR_SCREEN_CODES); }

void stuff_key(int16_t c) {
    if (lumette_bios == nullptr) return;
    PexBiosRegs regs{};
    regs.ax = STORE_KEYSTROKE_AX;
    regs.cx = static_cast<uint16_t>(c & 0xFF);  // CH = 0: no scan code
    lumette_bios(PEX_BIOS_KEYBOARD, &regs);     // a full buffer (AL = 1) loses the key
}

void install_key_hook() {
    host_install_handler(PEX_HANDLER_FUNCTION_KEY, on_function_key);
    if ((host_user_flags & PEX_USER_FLAG_ANSI) == 0) host_end_plugin();
    clear_screen();
}

int16_t on_function_key(int16_t code) {
    if (!is_special_key(code)) return 0;
    function_key_pending = 1;
    pending_function_key = code;
    return 1;
}
