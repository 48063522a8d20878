/*
 * Plays one fixed show on a VGA in text mode and then returns to DOS. The text is written while
 * the palette is black, then faded in, split, scrolled under a tone and faded out. Steps are paced
 * by polling the status port for the retrace, so each fade step, split move and scroll step takes
 * one frame. The fades share work, which mirrors what the DAC holds, and text row 0 stays at
 * address 0, where the VGA restarts its display below the split.
 */
#include "pc_demo.h"

#include "pc_io.h"

namespace {

constexpr uint16_t kStatus = 0x3DA;
constexpr uint8_t kRetrace = 0x08, kDisplayOff = 0x01;
constexpr uint16_t kCrtc = 0x3D4;
constexpr uint16_t kDacWrite = 0x3C8, kDacData = 0x3C9;
constexpr uint16_t kOplAddress = 0x388, kOplData = 0x389;
constexpr int kColumns = 80;
constexpr int kRowCells = 80;
constexpr int kRowHeight = 16;

uint8_t palette[768];
uint8_t work[768];

// A word written to the index port puts the low byte in the index register and the high byte in
// the data register at 0x3D5.
void crtc(uint8_t reg, uint8_t value) { outport(kCrtc, static_cast<uint16_t>(value << 8 | reg)); }
uint8_t crtc_read(uint8_t reg) {
    outportb(kCrtc, reg);
    return inportb(kCrtc + 1);
}

// Leaves a retrace already in progress first, so that two calls in a row wait for two different
// frames.
void wait_retrace_start() {
    while (inportb(kStatus) & kRetrace) {
    }
    while (!(inportb(kStatus) & kRetrace)) {
    }
}
void wait_display() {
    while (inportb(kStatus) & kDisplayOff) {
    }
}

void bios_palette(uint16_t function, uint8_t* buffer) {
    cpu_regs r{};
    r.ax = function;
    r.bx = 0;
    r.cx = 256;
    r.far_ptr = buffer;
    int86(0x10, &r);
}

// Offsets count bytes: a cell is a character byte followed by its attribute, so row 1, column 0 is
// at 160.
void write_text(int row, int column, const char* text, uint8_t attribute) {
    uint16_t cell = static_cast<uint16_t>((row * kColumns + column) * 2);
    for (; *text; ++text, cell += 2) {
        text_write(cell, static_cast<uint8_t>(*text));
        text_write(static_cast<uint16_t>(cell + 1), attribute);
    }
}

void fill_text() {
    write_text(0, 0, "  pc demo: text, fade, smooth scroll, split and a tone                          ", 0x1F);
    for (int row = 1; row <= kDemoTextRows; ++row) {
        char line[81];
        for (int i = 0; i < 80; ++i) line[i] = static_cast<char>(0xB0 + (row + i) % 3);
        line[80] = 0;
        const int n = row;
        line[0] = ' ';
        line[1] = static_cast<char>('0' + n / 10);
        line[2] = static_cast<char>('0' + n % 10);
        line[3] = ' ';
        // The attribute runs from 1 to 15 on black, so no row is black on black: row 14 gets 15,
        // row 15 gets 1.
        write_text(row, 0, line, static_cast<uint8_t>(row % 15 + 1));
    }
}

// Fades work towards target by 1 a step, one step a frame, through the DAC ports.
void fade(const uint8_t* target) {
    // DAC components have 6 bits, so the largest distance is 63 steps; the 64th finds nothing to
    // change and ends the loop.
    for (int step = 0; step < 64; ++step) {
        bool changed = false;
        for (int i = 0; i < 768; ++i) {
            if (work[i] < target[i])
                ++work[i], changed = true;
            else if (work[i] > target[i])
                --work[i], changed = true;
        }
        wait_retrace_start();
        outportb(kDacWrite, 0);
        for (int i = 0; i < 768; ++i) outportb(kDacData, work[i]);
        if (!changed) break;
    }
}

// One row down, kDemoScrollStep scan lines a frame, as a VGA wants it: the
// preset row scan when the display starts, the start address just after
// the retrace has begun.
void scroll_down(uint16_t& start) {
    uint8_t preset = 0;
    // Three frames show presets 4, 8 and 12; the fourth moves the start address by a row and sets
    // the preset back to 0, which completes the 16 scan lines.
    for (int i = 0; i < kRowHeight / kDemoScrollStep - 1; ++i) {
        while (!(inportb(kStatus) & kRetrace)) {
        }
        wait_display();
        preset = static_cast<uint8_t>(preset + kDemoScrollStep);
        crtc(0x08, preset);
    }
    start = static_cast<uint16_t>(start + kRowCells);
    wait_retrace_start();
    crtc(0x0C, static_cast<uint8_t>(start >> 8));
    crtc(0x0D, static_cast<uint8_t>(start));
    wait_display();
    crtc(0x08, 0);
}

// The line has 10 bits spread over three registers, and the other bits of 0x07 and 0x09 must
// survive. For 383 (0x17F), 0x18 gets 0x7F, bit 4 of 0x07 is set and bit 6 of 0x09 is cleared.
void set_split(uint16_t line) {
    crtc(0x18, static_cast<uint8_t>(line));
    const uint8_t overflow = crtc_read(0x07);
    crtc(0x07, static_cast<uint8_t>((overflow & ~0x10) | (line & 0x100 ? 0x10 : 0)));
    const uint8_t max_scan = crtc_read(0x09);
    crtc(0x09, static_cast<uint8_t>((max_scan & ~0x40) | (line & 0x200 ? 0x40 : 0)));
}

void opl(uint8_t reg, uint8_t value) {
    outportb(kOplAddress, reg);
    outportb(kOplData, value);
}

// A plain tone on channel 1: A4 (440 Hz, F-number 0x244 in block 4).
void tone(bool on) {
    if (on) {
        opl(0x20, 0x01);
        opl(0x40, 0x3F);  // modulator silent: a plain sine
        opl(0x60, 0xF0);
        opl(0x80, 0x77);
        opl(0x23, 0x01);
        opl(0x43, 0x00);
        opl(0x63, 0xF0);
        opl(0x83, 0x77);
        opl(0xA0, 0x44);
        // Key-on (0x20), block 4 (0x10) and the F-number's top two bits (2); tone off writes the
        // same value without key-on, so the note is released at its pitch.
        opl(0xB0, 0x32);
    } else {
        opl(0xB0, 0x12);
    }
}

}  // namespace

int pc_demo_main(int, char**) {
    cpu_regs r{};
    // Saves the palette before the screen goes black; it is the target of the fade in.
    bios_palette(0x1017, palette);
    r.ax = 0x0003;
    int86(0x10, &r);
    r = cpu_regs{};
    r.ax = 0x0100;
    r.cx = 0x2000;  // cursor off
    int86(0x10, &r);
    for (int i = 0; i < 768; ++i) work[i] = 0;
    bios_palette(0x1012, work);
    fill_text();
    uint16_t start = kRowCells;  // text row 1 at the top
    wait_retrace_start();
    crtc(0x0C, 0);
    crtc(0x0D, static_cast<uint8_t>(start));
    fade(palette);
    for (uint16_t line = 399; line >= kDemoSplitLine; --line) {
        wait_retrace_start();
        set_split(line);
    }
    tone(true);
    for (int i = 0; i < kDemoScrollRows; ++i) scroll_down(start);
    delay(500);
    tone(false);
    static uint8_t black[768];
    fade(black);
    // Setting the mode again undoes the split, the moved start address and the black palette, so
    // the closing message is visible.
    r = cpu_regs{};
    r.ax = 0x0003;
    int86(0x10, &r);
    const char* bye = "pc demo done\r\n";
    for (const char* c = bye; *c; ++c) {
        r = cpu_regs{};
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(*c));
        int86(0x10, &r);
    }
    delay(200);  // the last screen for a few frames
    return 0;
}
