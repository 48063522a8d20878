/*
 * Stores CRTC register writes and delays those that move the display until their latch moment.
 * write() applies the register protection, stores the byte, then hands the new start address or
 * preset row scan to its latch with the next retrace or frame start. Dots are absolute counts from
 * time 0.
 */
#include "video/vga_crtc.h"

#include "video/vga_timing.h"

namespace pc::vga {

namespace {
// IBM VGA BIOS parameter table, mode 3 (80x25, 9x16 characters, 400 lines).
constexpr uint8_t kMode3Crtc[kCrtcRegisters] = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF,
};
constexpr uint64_t kRetraceStartDot = uint64_t{kRetraceStartLine} * kDotsPerLine;
}  // namespace

void Crtc::reset_mode3() {
    for (int i = 0; i < kCrtcRegisters; ++i) regs_[i] = kMode3Crtc[i];
    index_ = 0;
    start_.force(0);
    preset_.force(0);
}

// The result is later than dot even on a retrace start: 370,800 (412 x 900) gives 774,900, one
// frame of 404,100 on.
uint64_t Crtc::next_retrace_start(uint64_t dot) {
    if (dot < kRetraceStartDot) return kRetraceStartDot;
    return ((dot - kRetraceStartDot) / kDotsPerFrame + 1) * kDotsPerFrame + kRetraceStartDot;
}

uint64_t Crtc::next_frame_start(uint64_t dot) { return (dot / kDotsPerFrame + 1) * kDotsPerFrame; }

void Crtc::write(uint8_t reg, uint8_t value, uint64_t dot) {
    if (reg >= kCrtcRegisters) return;
    if (reg <= kLastProtectedRegister && (regs_[kCrtcRetraceEnd] & kRetraceEndProtect)) {
        if (reg != kCrtcOverflow) return;
        // Only bit 4 comes from the new value: 1Fh stored and 00h written gives 0Fh.
        value = static_cast<uint8_t>((regs_[reg] & ~kOverflowLineCompare8) | (value & kOverflowLineCompare8));
    }
    regs_[reg] = value;
    switch (reg) {
    case kCrtcStartHigh:
    case kCrtcStartLow:
        // Either half latches the pair as it now stands, so a retrace between the two writes shows
        // one new byte with one old.
        start_.write(static_cast<uint16_t>(regs_[kCrtcStartHigh] << 8 | regs_[kCrtcStartLow]), dot,
                     next_retrace_start(dot));
        break;
    case kCrtcPresetRowScan: preset_.write(value & kPresetRowScanMask, dot, next_frame_start(dot)); break;
    default: break;
    }
}

uint16_t Crtc::line_compare() const {
    return static_cast<uint16_t>(regs_[kCrtcLineCompare] | (regs_[kCrtcOverflow] & kOverflowLineCompare8 ? 0x100 : 0) |
                                 (regs_[kCrtcMaxScanLine] & kMaxScanLineCompare9 ? 0x200 : 0));
}

}  // namespace pc::vga
