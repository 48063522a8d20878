/*
 * Loads the emulated PC with music and screen writes for a set span of virtual time.
 * pc_io_load_main sets up the voices, hooks on_tick to INT 1Ch, and then redraws a counter once
 * per vertical retrace. The handler plays the notes and advances tick_count, which is also what
 * ends the main loop.
 */
#include "pc_io_load.h"

#include "pc_io.h"

double pc_io_load_seconds = 10;
LoadScreen pc_io_load_screen = LoadScreen::every_frame;

namespace {

constexpr uint16_t kOplAddress = 0x388, kOplData = 0x389;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetrace = 0x08;
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr int kVoices = 9;
// Operator register offsets of the nine two-operator voices.
constexpr uint8_t kModulator[kVoices] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint16_t kFnumbers[] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};

// Volatile because the interrupt handler changes it while the main loop polls it.
volatile unsigned tick_count = 0;

void opl(uint8_t reg, uint8_t value) {
    outportb(kOplAddress, reg);
    for (int i = 0; i < 6; ++i) inportb(kOplAddress);  // the AdLib's delay after the address
    outportb(kOplData, value);
    for (int i = 0; i < 35; ++i) inportb(kOplAddress);  // and after the data
}

void on_tick() {
    const unsigned t = tick_count;
    tick_count = t + 1;
    if (t % 2) return;  // a row every other tick
    const unsigned row = t / 2;
    for (int v = 0; v < kVoices; ++v) {
        if ((row + static_cast<unsigned>(v)) % 3) continue;  // a third of the voices get a new note
        // Row 2, voice 1 takes entry (14 + 5) % 12 = 7, which is 0x202, in block 3.
        const uint16_t f = kFnumbers[(row * 7 + static_cast<unsigned>(v) * 5) % 12];
        const uint8_t block = static_cast<uint8_t>(2 + v % 4);
        // A note starts when the key bit goes from 0 to 1, so it is cleared before being set again
        // below.
        opl(static_cast<uint8_t>(0xB0 + v), 0);  // key off
        opl(static_cast<uint8_t>(0x43 + kModulator[v]), static_cast<uint8_t>((row + static_cast<unsigned>(v)) % 16));
        opl(static_cast<uint8_t>(0xA0 + v), static_cast<uint8_t>(f));
        // Key-on bit, block and the top two bits of the F-number: 0x20 | 0x0C | 0x02 = 0x2E for
        // the note above.
        opl(static_cast<uint8_t>(0xB0 + v), static_cast<uint8_t>(0x20 | block << 2 | f >> 8));
    }
}

void setup_voices() {
    for (int v = 0; v < kVoices; ++v) {
        const uint8_t m = kModulator[v];
        opl(static_cast<uint8_t>(0x20 + m), 0x01);
        opl(static_cast<uint8_t>(0x23 + m), 0x01);
        opl(static_cast<uint8_t>(0x40 + m), 0x18);
        opl(static_cast<uint8_t>(0x43 + m), 0x00);
        opl(static_cast<uint8_t>(0x60 + m), 0xF2);
        opl(static_cast<uint8_t>(0x63 + m), 0xF2);
        opl(static_cast<uint8_t>(0x80 + m), 0x54);
        opl(static_cast<uint8_t>(0x83 + m), 0x54);
        opl(static_cast<uint8_t>(0xC0 + v), 0x06);
    }
}

}  // namespace

int pc_io_load_main(int, char**) {
    // Starting from zero lets one process run the program several times.
    tick_count = 0;
    // Done before the hook is set, so no tick can break in between an address write and its data
    // write.
    setup_voices();
    cpu_regs r{};
    r.ax = 0x351C;
    int86(0x21, &r);
    const interrupt_handler saved = r.vector;
    r.ax = 0x251C;
    r.vector = on_tick;
    int86(0x21, &r);

    // The fraction is dropped: 10 seconds give 182 ticks.
    const unsigned ticks = static_cast<unsigned>(pc_io_load_seconds * kTicksPerSecond);
    unsigned frame = 0;
    while (tick_count < ticks) {
        // Lets a retrace already under way finish, so each pass waits for a new one and counts one
        // frame.
        while (inportb(kInputStatus) & kRetrace) {
        }
        while (!(inportb(kInputStatus) & kRetrace)) {
        }
        ++frame;
        const unsigned shown = pc_io_load_screen == LoadScreen::every_frame  ? frame
                               : pc_io_load_screen == LoadScreen::every_tick ? tick_count
                                                                             : 0;
        // Six octal digits, highest first, at offsets 148 to 158: 83 shows as 000123.
        for (int i = 0; i < 6; ++i)
            text_write(static_cast<uint16_t>(2 * (74 + i)), static_cast<uint8_t>('0' + (shown >> (3 * (5 - i))) % 8));
    }

    // The old handler goes back first; otherwise a tick could key voices on again after they are
    // silenced.
    r.ax = 0x251C;
    r.vector = saved;
    int86(0x21, &r);
    for (int v = 0; v < kVoices; ++v) opl(static_cast<uint8_t>(0xB0 + v), 0);
    return 0;
}
