// The real-mode side of int86: a register block that dos_interrupt
// (interrupts.asm) loads before INT n and fills after it, segment registers
// included, and the C++ function the interrupt stub serves.
#pragma once

#include <cstdint>

struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};

extern "C" {
void dos_interrupt(uint32_t number, DosRegisters* registers);
// INT 21h 25h with a C++ function sets the vector to this stub, which
// calls dos_handler_body; one such vector at a time (the timer tick).
void dos_handler_stub();
extern void (*dos_handler_body)();
}
