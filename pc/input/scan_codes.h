// Keys of the PC keyboard as scan code set 1 sends them, and the names the
// key script uses for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// A key as the keyboard reports it in scan code set 1: its make code
// (0x01..0x7F), and whether it is one of the grey keys of the 101-key
// keyboard that send the prefix 0xE0 before make and break. The break code
// is the make code + kBreakBit.
struct ScanKey {
    uint8_t make = 0;
    bool extended = false;

    bool operator==(const ScanKey&) const = default;
};

constexpr uint8_t kBreakBit = 0x80;        // set 1: break = make | 0x80
constexpr uint8_t kExtendedPrefix = 0xE0;  // set 1: grey keys of the 101-key keyboard

// Make codes the PC's own code refers to by name (set 1, IBM AT/PS2 layout).
namespace scan {
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kKeypadSlash = 0x35;  // with the prefix; without it the main '/' key
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kAlt = 0x38;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;
constexpr uint8_t kHome = 0x47;  // keypad 7; keypad keys run 0x47..0x53
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kKeypadDot = 0x53;
constexpr uint8_t kF11 = 0x57;
constexpr uint8_t kF12 = 0x58;
}  // namespace scan

// The key named `name` (length bytes, not terminated) in the key script's
// vocabulary: esc enter space tab up down left right home end pgup pgdn,
// a-z, 0-9, f1-f12, and "grey-" before a cursor key for the separate block.
// Returns false for an unknown name.
bool key_by_name(const char* name, size_t length, ScanKey& key);

}  // namespace pc
