// A stand-in PC for the viewer's tests: a pc::Machine with a VGA that keeps
// the real frame timing of 80x25 text mode on its status register, records
// what each displayed frame showed, and answers the video BIOS; a keyboard
// port driven by a script; the DOS type-ahead flush; and a recording music
// player behind viewer/music.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "video/vga_timing.h"

namespace fake {

// 70 Hz text mode, with the emulated VGA's own raster constants: 449 lines of
// 900 dots at 28.322 MHz (31.777 us a line), 400 displayed, vertical retrace
// on lines 412 and 413. Line times are rounded to whole nanoseconds.
constexpr pc::Nanoseconds kLineNs = pc::vga::ns_at_dot(pc::vga::kDotsPerLine);
constexpr int kLinesPerFrame = pc::vga::kLinesPerFrame;
constexpr int kDisplayedLines = pc::vga::kDisplayedLines;
constexpr int kRetraceFirstLine = pc::vga::kRetraceStartLine;
constexpr int kRetraceLines = pc::vga::kRetraceEndLine - pc::vga::kRetraceStartLine;
constexpr pc::Nanoseconds kFrameNs = kLineNs * kLinesPerFrame;
constexpr pc::Nanoseconds kHorizontalDisplayNs = pc::vga::ns_at_dot(pc::vga::kDisplayedDotsPerLine);
// Registers are read for a frame's record in the middle of its display.
constexpr int kSampleLine = 200;

// What one displayed frame showed.
struct Frame {
    uint16_t start = 0;         // CRTC start address
    uint8_t preset = 0;         // preset row scan
    uint16_t line_compare = 0;  // 10 bits
    uint8_t up_indicator = 0;   // attributes of row 0, columns 37 and 39
    uint8_t down_indicator = 0;
    int top_row = 0;  // filled by on_each_frame when a test wants it
    int top() const { return 16 * (start / 80) + preset; }
};

struct SetPalette {
    pc::Nanoseconds at = 0;
    uint8_t rgb[768];
};

struct PortWrite {
    pc::Nanoseconds at;
    uint16_t port;
    uint8_t value;
    bool in_retrace;
};

struct Key {
    uint64_t at_ms;
    uint8_t byte;
};

class FakePc {
public:
    FakePc();
    ~FakePc();
    pc::Machine machine;

    // VGA
    uint8_t crtc[0x19] = {};
    uint8_t dac[768] = {};
    uint8_t font[4096] = {};
    uint8_t text[32768] = {};
    uint16_t cursor_shape = 0x0D0E;
    uint16_t cursor_position = 0;  // row high, column low
    int mode_sets = 0;
    std::vector<Frame> frames;
    std::vector<SetPalette> set_palettes;
    std::vector<PortWrite> writes;  // to the DAC and CRTC ports
    std::vector<std::string> bios;  // one line per INT 10h call
    std::vector<pc::Nanoseconds> mode_set_times;
    std::vector<size_t> mode_set_frames;        // frames recorded before each mode set
    std::function<void(Frame&)> on_each_frame;  // adds to a frame's record
    bool in_retrace() const;
    bool display_disabled() const;
    uint16_t start_address() const { return static_cast<uint16_t>(crtc[0x0C] << 8 | crtc[0x0D]); }
    uint16_t line_compare() const;
    void set_default_palette();  // what a mode set loads
    void set_mode3();

    // Keyboard: bytes that arrive at port 0x60 at given times; makes go into
    // the type-ahead buffer like the BIOS keyboard handler puts them there.
    void script_keys(std::vector<Key> keys) { keys_ = std::move(keys); }
    int type_ahead = 0;  // keys waiting in the BIOS buffer
    int flushes = 0;
    int keyboard_resets = 0;

    // Runs f as the program on this machine.
    template <class F>
    void run(F f) {
        static F* fn;
        fn = &f;
        pc::run_program(
            machine,
            [](int, char**) {
                (*fn)();
                return 0;
            },
            0, nullptr);
    }

private:
    static uint8_t in_port(void* self, uint16_t port);
    static void out_port(void* self, uint16_t port, uint8_t value);
    static void int10(void* self, cpu_regs& r);
    static void int21(void* self, cpu_regs& r);
    static void on_frame(void* self, pc::Nanoseconds when);
    void deliver_keys();
    uint8_t crtc_index_ = 0;
    int dac_read_ = 0, dac_write_ = 0;
    int frame_event_ = -1;
    std::vector<Key> keys_;
    size_t next_key_ = 0;
    uint8_t port60_ = 0;
    std::vector<std::pair<pc::Nanoseconds, uint8_t>> replies_;
};

}  // namespace fake

// The recording music player.
namespace fake_music {
extern std::vector<std::string> calls;
extern uint8_t levels[9];  // what music_read_levels reports
extern int reads;
}  // namespace fake_music
