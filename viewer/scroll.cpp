#include "scroll.h"

#include "pc_io.h"
#include "vga.h"

uint16_t display_start;
uint16_t row_cells;
uint8_t row_height;
uint8_t line_step;
uint16_t step_count;
uint16_t split_line;

namespace {

constexpr uint16_t DEFAULT_ROW_CELLS = TEXT_COLUMNS;
constexpr uint8_t DEFAULT_ROW_HEIGHT = 16;
constexpr uint8_t DEFAULT_LINE_STEP = 4;
// Three presets 4 lines apart and the closing 0 make up one 16-line row: (3 + 1) * 4.
constexpr uint16_t DEFAULT_STEP_COUNT = 3;
constexpr uint16_t NO_SPLIT = DISPLAYED_SCAN_LINES;  // compare never reached on 400 lines
constexpr uint16_t NO_SPLIT_AT_ALL = 0x1FF;          // what reset_display leaves behind
constexpr uint16_t LINE_COMPARE_BIT8 = 0x100;
constexpr uint16_t LINE_COMPARE_BIT9 = 0x200;

// One register write as a 16-bit OUT: index in the low byte, value in the high.
void write_crtc(uint8_t index, uint8_t value) { outport(CRTC_INDEX_PORT, static_cast<uint16_t>(index | (value << 8))); }

// Selects a register, reads it, and writes it back with one bit set or cleared.
void write_crtc_bit(uint8_t index, uint8_t bit, bool set) {
    // Read back first, because these registers also hold timing and character-height bits that
    // must survive.
    outportb(CRTC_INDEX_PORT, index);
    uint8_t value = inportb(CRTC_DATA_PORT);
    value = set ? static_cast<uint8_t>(value | bit) : static_cast<uint8_t>(value & ~bit);
    outportb(CRTC_DATA_PORT, value);
}

uint8_t status() { return inportb(INPUT_STATUS_1_PORT); }

void wait_until_retrace() {
    while (!(status() & STATUS_VERTICAL_RETRACE)) {
    }
}

// Out of any retrace in progress, then into the next one.
void wait_retrace_start() {
    // Passing over a retrace already under way gives the caller a whole one to work in.
    while (status() & STATUS_VERTICAL_RETRACE) {
    }
    wait_until_retrace();
}

// The retrace (already begun, or the next), then on to the first displayed line.
void wait_display_enabled() {
    wait_until_retrace();
    while (status() & STATUS_DISPLAY_DISABLED) {
    }
}

// The first displayed line after the start address was written. The VGA
// takes the start address at the start of the next retrace and the preset
// row scan at the first line after it, so the preset that goes with this
// start address must be written before that line comes. Polling for bit 3
// first (it returns at once while the retrace lasts) would, after an
// interrupt handler that ran on past the retrace's end, wait for the next
// retrace instead: the preset would come a frame late and that frame would
// show the new start address with the old preset, the view going back.
// Waiting only while the display is off ends in the same frame either way.
void wait_display_after_start_address() {
    while (status() & STATUS_DISPLAY_DISABLED) {
    }
}

void write_start_address_high_first(uint16_t cells) {
    write_crtc(CRTC_START_ADDRESS_HIGH, static_cast<uint8_t>(cells >> 8));
    write_crtc(CRTC_START_ADDRESS_LOW, static_cast<uint8_t>(cells & 0xFF));
}

}  // namespace

void set_scroll_defaults() {
    display_start = 0;
    row_cells = DEFAULT_ROW_CELLS;
    row_height = DEFAULT_ROW_HEIGHT;
    line_step = DEFAULT_LINE_STEP;
    step_count = DEFAULT_STEP_COUNT;
    split_line = NO_SPLIT;
}

void scroll_view_up() {
    display_start = static_cast<uint16_t>(display_start - row_cells);
    wait_retrace_start();
    write_start_address_high_first(display_start);
    uint8_t preset = row_height;
    for (uint16_t i = 0; i < step_count; ++i) {
        if (i == 0)
            wait_display_after_start_address();
        else
            wait_display_enabled();
        preset = static_cast<uint8_t>(preset - line_step);
        write_crtc(CRTC_PRESET_ROW_SCAN, preset);
    }
    wait_display_enabled();
    write_crtc(CRTC_PRESET_ROW_SCAN, 0);
}

void scroll_view_down() {
    display_start = static_cast<uint16_t>(display_start + row_cells);
    uint8_t preset = 0;
    for (uint16_t i = 0; i < step_count; ++i) {
        wait_display_enabled();
        preset = static_cast<uint8_t>(preset + line_step);
        write_crtc(CRTC_PRESET_ROW_SCAN, preset);
    }
    wait_retrace_start();
    write_start_address_high_first(display_start);
    wait_display_after_start_address();
    write_crtc(CRTC_PRESET_ROW_SCAN, 0);
}

void apply_display_start() { write_start_address_high_first(display_start); }

void apply_split_line() {
    // The compare value is spread over three registers: 400 is 0x190, so 0x90 goes here, bit 8 is
    // set and bit 9 cleared.
    write_crtc(CRTC_LINE_COMPARE, static_cast<uint8_t>(split_line & 0xFF));
    write_crtc_bit(CRTC_OVERFLOW, OVERFLOW_LINE_COMPARE_BIT8, split_line & LINE_COMPARE_BIT8);
    write_crtc_bit(CRTC_MAXIMUM_SCAN_LINE, MAXIMUM_SCAN_LINE_COMPARE_BIT9, split_line & LINE_COMPARE_BIT9);
}

void set_display_start(uint16_t cells) {
    write_crtc(CRTC_START_ADDRESS_LOW, static_cast<uint8_t>(cells & 0xFF));
    write_crtc(CRTC_START_ADDRESS_HIGH, static_cast<uint8_t>(cells >> 8));
}

void set_split_line(uint16_t line) {
    // The value changes piece by piece over three writes; during retrace no displayed line can
    // match a half-written one.
    wait_retrace_start();
    write_crtc_bit(CRTC_MAXIMUM_SCAN_LINE, MAXIMUM_SCAN_LINE_COMPARE_BIT9, line & LINE_COMPARE_BIT9);
    write_crtc(CRTC_LINE_COMPARE, static_cast<uint8_t>(line & 0xFF));
    write_crtc_bit(CRTC_OVERFLOW, OVERFLOW_LINE_COMPARE_BIT8, line & LINE_COMPARE_BIT8);
}

void reset_display() {
    set_display_start(0);
    set_split_line(NO_SPLIT_AT_ALL);
}
