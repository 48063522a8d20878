// The BIOS keyboard as a program sees it, and the FLAGS bits a BIOS service
// reports in (pc_flags.h): stated once for the emulated PC's BIOS (pc/bios/)
// and the host's BIOS stand-in for a PEX (host/keyboard_buffer.h,
// host/session_pex.cpp).
#pragma once

#include <cstdint>

#include "pc_flags.h"

namespace pc {

// The keyboard service: INT 16h, its function in AH.
constexpr uint8_t kKeyboardServiceVector = 0x16;
namespace int16 {
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kPeek = 0x01;
constexpr uint8_t kShiftFlags = 0x02;
constexpr uint8_t kStore = 0x05;  // CH scan code, CL character; AL 1: buffer full
constexpr uint8_t kReadExtended = 0x10;
constexpr uint8_t kPeekExtended = 0x11;
}  // namespace int16

// The type-ahead buffer: 16 words at 0040:001E with a head and a tail
// pointer; it counts as full when one slot is free, so it holds 15
// keystrokes. A keystroke that finds it full is lost (the BIOS beeps).
constexpr int kTypeAheadSlots = 16;
constexpr int kTypeAheadKeystrokes = kTypeAheadSlots - 1;

// A keystroke word: scan code in the high byte, character in the low byte
// (0 for a key without one).
constexpr uint16_t keystroke_word(uint8_t scan_code, uint8_t character) {
    return static_cast<uint16_t>(scan_code << 8 | character);
}
constexpr uint8_t keystroke_scan_code(uint16_t keystroke) { return static_cast<uint8_t>(keystroke >> 8); }
constexpr uint8_t keystroke_character(uint16_t keystroke) { return static_cast<uint8_t>(keystroke & 0x00FF); }

}  // namespace pc
