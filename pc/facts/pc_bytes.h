// The halves of a 16-bit register (AH and AL of AX), as the BIOS and DOS
// services take their function and arguments in them.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t high_byte(uint32_t word) { return static_cast<uint8_t>(word >> 8); }
constexpr uint8_t low_byte(uint32_t word) { return static_cast<uint8_t>(word); }
constexpr void set_high_byte(uint16_t& word, uint8_t high) {
    word = static_cast<uint16_t>((word & 0x00FF) | high << 8);
}
constexpr void set_low_byte(uint16_t& word, uint8_t low) { word = static_cast<uint16_t>((word & 0xFF00) | low); }

}  // namespace pc
