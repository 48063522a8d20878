// The real-mode interrupt vector table, the CPU's exceptions in it and
// where the hardware interrupts sit in it as the PC's BIOS sets them up (IBM
// PC AT Technical Reference): for the emulated PC's built-in services
// (pc/core/), its x86 path (pc/cpu/) and the x86 CPU itself (x86/).
#pragma once

#include <cstdint>

namespace pc {

// Vector n is a far pointer at 0000:(n x 4): its offset, then its segment.
constexpr uint32_t kVectorEntryBytes = 4;
constexpr uint32_t vector_offset_address(uint8_t vector) { return vector * kVectorEntryBytes; }
constexpr uint32_t vector_segment_address(uint8_t vector) { return vector * kVectorEntryBytes + 2; }

// The exceptions a real-mode program runs into (Intel 386 Programmer's
// Reference, 9.8): DIV or IDIV by zero or out of range, an undefined opcode.
constexpr uint8_t kDivideErrorVector = 0x00;
constexpr uint8_t kInvalidOpcodeVector = 0x06;

// The 8259's eight lines: IRQ n on vector 08h + n (ICW2 as the BIOS
// programs it).
constexpr uint8_t kIrqBaseVector = 0x08;
constexpr int kIrqLines = 8;
constexpr uint8_t irq_vector(int irq) { return static_cast<uint8_t>(kIrqBaseVector + irq); }

}  // namespace pc
