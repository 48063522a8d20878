/*
 * Drives the text screen through video BIOS calls, each packed into registers and issued by
 * bios(). The one piece of state is text_attribute: set_text_color changes it and clear_screen
 * paints the blanked window with it, so a colour has to be set before the clear that should use
 * it. Changing the colour alone sends nothing to the screen.
 */
#include "console.h"

#include "pc_io.h"
#include "vga.h"

namespace {

// Video BIOS services (INT 10h, AH).
constexpr uint8_t BIOS_SET_MODE = 0x00;
constexpr uint8_t BIOS_SET_CURSOR_POSITION = 0x02;
constexpr uint8_t BIOS_SCROLL_UP = 0x06;  // AL = 0: blank the whole window
constexpr uint8_t MODE_COLOUR_TEXT_80X25 = 0x03;
constexpr uint8_t FOREGROUND_MASK = 0x0F;
constexpr uint8_t BACKGROUND_MASK = 0xF0;

uint8_t text_attribute = LIGHT_GREY;

void bios(uint8_t service, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx) {
    cpu_regs r{};
    r.ax = static_cast<uint16_t>(service << 8 | al);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(VIDEO_BIOS_INT, &r);
}

void set_cursor(uint8_t column, uint8_t row) {
    bios(BIOS_SET_CURSOR_POSITION, 0, 0, 0, static_cast<uint16_t>(row << 8 | column));  // page 0
}

}  // namespace

void console_startup() { text_attribute = LIGHT_GREY; }

void set_text_mode() { bios(BIOS_SET_MODE, MODE_COLOUR_TEXT_80X25, 0, 0, 0); }

void clear_screen() {
    const uint16_t bottom_right = static_cast<uint16_t>((TEXT_ROWS - 1) << 8 | (TEXT_COLUMNS - 1));
    // The scroll leaves the cursor where it was, so it is moved home separately.
    bios(BIOS_SCROLL_UP, 0, static_cast<uint16_t>(text_attribute << 8), 0, bottom_right);
    set_cursor(0, 0);
}

void set_text_color(uint8_t color) {
    // Keeps the background half and drops the high bits of color: 0x1E over 0x07 gives 0x0E.
    text_attribute = static_cast<uint8_t>((text_attribute & BACKGROUND_MASK) | (color & FOREGROUND_MASK));
}

void goto_xy(uint8_t column, uint8_t row) {
    // Callers count from 1, the BIOS from 0. A 0 would wrap to 255.
    set_cursor(static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1));
}
