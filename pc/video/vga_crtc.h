// The VGA's CRT controller in colour addressing: index at 3D4h, data at 3D5h
// (a 16-bit OUT to 3D4h writes both: index in the low byte). Registers 00h to
// 18h are stored and read back; the display uses those of text mode 3 below.
// The timing registers (00h-06h, 10h-12h, 15h-17h) are kept but the raster
// timing stays that of mode 3 (vga_timing.h): programs that reprogram the
// timing are not emulated.
//
// Latching, as on the IBM VGA: the start address (0Ch/0Dh) takes effect at
// the start of vertical retrace, the preset row scan (08h bits 0-4) at the
// start of the frame (its first displayed line); line compare (18h with 07h
// bit 4 and 09h bit 6) is compared on every scan line. Writes of the same
// dot as a latch moment count as after it.
//
// Register protection: with 11h bit 7 set (the mode 3 value), registers 00h
// to 07h ignore writes except bit 4 of 07h (line compare bit 8), as the VGA
// does.
#pragma once

#include <cstdint>

namespace pc::vga {

constexpr uint16_t kPortCrtcIndex = 0x3D4;
constexpr uint16_t kPortCrtcData = 0x3D5;

enum CrtcRegister : uint8_t {
    kCrtcOverflow = 0x07,       // bit 4: line compare bit 8
    kCrtcPresetRowScan = 0x08,  // bits 0-4
    kCrtcMaxScanLine = 0x09,    // bits 0-4: row height - 1; bit 6: line compare bit 9
    kCrtcCursorStart = 0x0A,    // bits 0-4: first line; bit 5: cursor off
    kCrtcCursorEnd = 0x0B,      // bits 0-4: last line
    kCrtcStartHigh = 0x0C,
    kCrtcStartLow = 0x0D,
    kCrtcCursorHigh = 0x0E,
    kCrtcCursorLow = 0x0F,
    kCrtcRetraceEnd = 0x11,   // bit 7: protect 00h-07h
    kCrtcOffset = 0x13,       // words a row: cells a row / 2
    kCrtcLineCompare = 0x18,  // bits 0-7
};
constexpr int kCrtcRegisters = 0x19;
constexpr uint8_t kCrtcIndexMask = 0x1F;

constexpr uint8_t kOverflowLineCompare8 = 0x10;
constexpr uint8_t kMaxScanLineCompare9 = 0x40;
constexpr uint8_t kMaxScanLineMask = 0x1F;
constexpr uint8_t kPresetRowScanMask = 0x1F;
constexpr uint8_t kCursorOff = 0x20;
constexpr uint8_t kCursorLineMask = 0x1F;
constexpr uint8_t kRetraceEndProtect = 0x80;
constexpr uint8_t kLastProtectedRegister = 0x07;

// One register value that reaches the display at a latch moment.
struct Latched {
    uint16_t shown = 0;    // in effect on the display
    uint16_t written = 0;  // last value written
    uint64_t due_dot = 0;  // the latch moment that takes `written`
    bool pending = false;

    // A write at dot, to be shown from the latch moment due on.
    void write(uint16_t value, uint64_t dot, uint64_t due) {
        at(dot);
        written = value;
        due_dot = due;
        pending = true;
    }
    uint16_t at(uint64_t dot) {
        if (pending && dot >= due_dot) {
            shown = written;
            pending = false;
        }
        return shown;
    }
    void force(uint16_t value) { *this = Latched{value, value, 0, false}; }
};

class Crtc {
public:
    Crtc() { reset_mode3(); }
    void reset_mode3();  // the mode 3 register values; start 0 and preset 0 in effect at once

    uint8_t index() const { return index_; }
    void set_index(uint8_t index) { index_ = index & kCrtcIndexMask; }
    uint8_t read_data() const { return index_ < kCrtcRegisters ? regs_[index_] : 0xFF; }
    void write_data(uint8_t value, uint64_t dot) { write(index_, value, dot); }
    void write(uint8_t reg, uint8_t value, uint64_t dot);
    uint8_t reg(uint8_t reg) const { return regs_[reg]; }

    // What the display uses at dot (latches taken on the way).
    uint16_t start_address_at(uint64_t dot) { return start_.at(dot); }
    uint8_t preset_row_scan_at(uint64_t dot) { return static_cast<uint8_t>(preset_.at(dot)); }
    uint16_t line_compare() const;
    uint16_t start_address_written() const { return start_.written; }
    uint8_t row_height() const { return (regs_[kCrtcMaxScanLine] & kMaxScanLineMask) + 1; }
    uint16_t cells_per_row() const { return static_cast<uint16_t>(regs_[kCrtcOffset] * 2); }
    uint16_t cursor_location() const {
        return static_cast<uint16_t>(regs_[kCrtcCursorHigh] << 8 | regs_[kCrtcCursorLow]);
    }
    bool cursor_enabled() const { return !(regs_[kCrtcCursorStart] & kCursorOff); }
    uint8_t cursor_first_line() const { return regs_[kCrtcCursorStart] & kCursorLineMask; }
    uint8_t cursor_last_line() const { return regs_[kCrtcCursorEnd] & kCursorLineMask; }

    // The latch moments after dot.
    static uint64_t next_retrace_start(uint64_t dot);
    static uint64_t next_frame_start(uint64_t dot);

private:
    uint8_t regs_[kCrtcRegisters] = {};
    uint8_t index_ = 0;
    Latched start_;
    Latched preset_;
};

}  // namespace pc::vga
