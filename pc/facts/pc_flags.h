// The FLAGS register (the low word of the 386's EFLAGS): stated once for the
// x86 CPU (x86/), the emulated PC's services (pc/) and the host's BIOS
// stand-in for a PEX (Intel 386 Programmer's Reference, 2.3.4).
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kFlagCarry = 1u << 0;      // a BIOS or DOS service failed or does not exist
constexpr uint16_t kFlagAlwaysSet = 1u << 1;  // reads as one on every x86
constexpr uint16_t kFlagZero = 1u << 6;       // INT 16h 01h/11h: no keystroke waiting
constexpr uint16_t kFlagSign = 1u << 7;
constexpr uint16_t kFlagTrap = 1u << 8;
constexpr uint16_t kFlagInterrupt = 1u << 9;
constexpr uint16_t kFlagDirection = 1u << 10;

}  // namespace pc
