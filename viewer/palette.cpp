/*
 * Moves the whole VGA palette between memory and the DAC, fades it, and changes the text cursor
 * and font. Block transfers go through INT 10h, while write_dac and read_dac use the DAC ports
 * directly. Both fades step work_palette in place and show it after each pass, so fade_out leaves
 * it all zero, a valid start for fade_in. The fades need work_palette filled beforehand, and
 * fade_in also needs saved_palette and its sum.
 */
#include "palette.h"

#include "pc_io.h"

Palette saved_palette;
Palette work_palette;
// Sum of saved_palette's bytes in 16 bits, the value fade_in stops on; it must match saved_palette
// whenever a fade in starts.
uint16_t saved_palette_sum;
uint16_t saved_cursor_shape;

namespace {

// Video BIOS services (INT 10h).
constexpr uint16_t BIOS_READ_DAC_BLOCK = 0x1017;
constexpr uint16_t BIOS_SET_DAC_BLOCK = 0x1012;
constexpr uint16_t BIOS_LOAD_USER_FONT = 0x1100;  // text mode, character height kept
constexpr uint8_t BIOS_SET_CURSOR_SHAPE = 0x01;
constexpr uint8_t BIOS_READ_CURSOR = 0x03;
constexpr uint16_t CURSOR_OFF = 0xFFFF;  // start and end line 0xFF
constexpr uint8_t FONT_BYTES_PER_GLYPH = 16;
constexpr uint16_t FONT_GLYPHS = 256;

// write_dac sends each half of the palette in its own retrace.
constexpr size_t DAC_HALF_BYTES = PALETTE_BYTES / 2;

void dac_block(uint16_t service, const uint8_t* palette) {
    cpu_regs r{};
    r.ax = service;
    r.bx = 0;
    r.cx = PALETTE_ENTRIES;
    // One pointer field serves both directions: the read service fills the buffer, the set service
    // only reads it, so the cast is harmless there.
    r.far_ptr = const_cast<uint8_t*>(palette);
    int86(VIDEO_BIOS_INT, &r);
}

void wait_ms(uint16_t ms) {
    if (ms != 0) delay(ms);
}

void wait_for_vertical_retrace() { inportb_until_set(INPUT_STATUS_1_PORT, STATUS_VERTICAL_RETRACE); }

}  // namespace

void get_palette(uint8_t* buffer) { dac_block(BIOS_READ_DAC_BLOCK, buffer); }

void set_palette(const uint8_t* palette) { dac_block(BIOS_SET_DAC_BLOCK, palette); }

void fade_out(uint16_t step_ms) {
    uint16_t sum;
    do {
        sum = 0;
        for (size_t i = 0; i < PALETTE_BYTES; ++i) {
            // Equal steps, not proportional ones: bytes 3 and 40 reach 0 after 3 and 40 passes, so
            // the largest byte sets the fade's length.
            if (work_palette[i] > 0) --work_palette[i];
            sum = static_cast<uint16_t>(sum + work_palette[i]);
        }
        set_palette(work_palette);
        wait_ms(step_ms);
    } while (sum != 0);
}

void fade_in(uint16_t step_ms) {
    uint16_t sum;
    do {
        sum = 0;
        for (size_t i = 0; i < PALETTE_BYTES; ++i) {
            // Bytes only rise, so none may start above its saved value: the sums might then never
            // meet and the loop would not end.
            if (work_palette[i] < saved_palette[i]) ++work_palette[i];
            sum = static_cast<uint16_t>(sum + work_palette[i]);
        }
        set_palette(work_palette);
        wait_ms(step_ms);
    } while (sum != saved_palette_sum);
    set_palette(saved_palette);
}

void write_dac(const uint8_t* palette) {
    outportb(DAC_WRITE_INDEX_PORT, 0);
    wait_for_vertical_retrace();
    for (size_t i = 0; i < DAC_HALF_BYTES; ++i) outportb(DAC_DATA_PORT, palette[i]);
    wait_for_vertical_retrace();
    // The index is not set again: the DAC advances it after every three data bytes.
    for (size_t i = DAC_HALF_BYTES; i < PALETTE_BYTES; ++i) outportb(DAC_DATA_PORT, palette[i]);
}

void read_dac(uint8_t* buffer) {
    outportb(DAC_READ_INDEX_PORT, 0);
    for (size_t i = 0; i < PALETTE_BYTES; ++i) buffer[i] = inportb(DAC_DATA_PORT);
}

void wait_retrace() {
    inportb_until_set(INPUT_STATUS_1_PORT, STATUS_ANY_BLANKING);
    inportb_until_clear(INPUT_STATUS_1_PORT, STATUS_VERTICAL_RETRACE);
}

void hide_cursor() {
    cpu_regs r{};
    r.ax = BIOS_READ_CURSOR << 8;
    r.bx = 0;  // display page 0
    int86(VIDEO_BIOS_INT, &r);
    // Read before the cursor is hidden; a second hide_cursor without a restore would save the
    // hidden shape instead.
    saved_cursor_shape = r.cx;
    r = cpu_regs{};
    r.ax = BIOS_SET_CURSOR_SHAPE << 8;
    r.cx = CURSOR_OFF;
    int86(VIDEO_BIOS_INT, &r);
}

void restore_cursor() {
    cpu_regs r{};
    r.ax = BIOS_SET_CURSOR_SHAPE << 8;
    r.cx = saved_cursor_shape;
    int86(VIDEO_BIOS_INT, &r);
}

// Reads 256 x 16 = 4096 bytes from glyphs.
void load_font(const uint8_t* glyphs) {
    cpu_regs r{};
    r.ax = BIOS_LOAD_USER_FONT;
    r.bx = FONT_BYTES_PER_GLYPH << 8;  // BL = 0: font block 0
    r.cx = FONT_GLYPHS;
    r.dx = 0;  // first glyph
    r.far_ptr = const_cast<uint8_t*>(glyphs);
    int86(VIDEO_BIOS_INT, &r);
}
