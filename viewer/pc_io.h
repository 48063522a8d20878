// The machine as a real-mode DOS program sees it: I/O ports, the colour text
// memory, software interrupts (BIOS and DOS services) and a millisecond wait.
// This is the viewer's only way to the hardware. On Linux the emulated PC in
// pc/ provides these; a DOS build provides them with its compiler's library.
#pragma once

#include <cstddef>
#include <cstdint>

// Registers of one software interrupt. A service that takes or returns a far
// pointer (ES:DX, ES:BP, DS:DX, ES:BX) has it in `far_ptr`; INT 21h 25h/35h
// take and return the interrupt vector in `vector`.
typedef void (*interrupt_handler)();
struct cpu_regs {
    uint16_t ax, bx, cx, dx, si, di, bp;
    uint16_t flags;              // bit 0: carry
    void* far_ptr;
    interrupt_handler vector;
};

constexpr uint16_t TEXT_SEGMENT = 0xB800;        // colour text memory
constexpr size_t TEXT_MEMORY_BYTES = 32768;      // the 32 KB text window

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
void outport(uint16_t port, uint16_t value);     // 16-bit OUT: low byte to port, high byte to port + 1
void int86(uint8_t number, cpu_regs* regs);      // INT number with the registers in regs, results in regs
uint8_t* text_memory();                          // MK_FP(TEXT_SEGMENT, 0): TEXT_MEMORY_BYTES bytes
void delay(uint16_t ms);                         // busy wait of ms milliseconds

// The program's entry: the machine calls it as DOS would call main().
int dos_main(int argc, char** argv);
