// The machine as a real-mode DOS program sees it: I/O ports, the colour text
// memory, software interrupts (BIOS and DOS services) and a millisecond wait.
// This is the viewer's only way to the hardware. On Linux the emulated PC in
// pc/ provides these; the DOS build (dos/) provides them as a real-mode program.
#pragma once

#include <cstddef>
#include <cstdint>

// Registers of one software interrupt. A service that takes or returns a far
// pointer (ES:DX, ES:BP, DS:DX, ES:BX) has it in `far_ptr`; INT 21h 25h/35h
// take and return the interrupt vector in `vector`.
typedef void (*interrupt_handler)();
struct cpu_regs {
    uint16_t ax, bx, cx, dx, si, di, bp;
    uint16_t flags;  // bit 0: carry
    void* far_ptr;
    interrupt_handler vector;
};

constexpr uint16_t TEXT_SEGMENT = 0xB800;    // colour text memory
constexpr size_t TEXT_MEMORY_BYTES = 32768;  // the 32 KB text window

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
void outport(uint16_t port, uint16_t value);  // 16-bit OUT: low byte to port, high byte to port + 1
void int86(uint8_t number, cpu_regs* regs);   // INT number with the registers in regs, results in regs
// Text memory is reached only through these: in a real-mode program it lies
// outside the data segment, where no plain pointer reaches. Offsets count
// from TEXT_SEGMENT:0; what falls outside TEXT_MEMORY_BYTES is not written.
void text_write(uint16_t offset, uint8_t value);
void text_write_block(uint16_t offset, const uint8_t* bytes, uint16_t count);
void delay(uint16_t ms);  // busy wait of ms milliseconds

// A status poll: reads port until a bit of mask reads set (until_set) or
// until all of them read clear (until_clear), and returns the last value
// read. On a PC it is the loop of INs itself; the emulated PC answers it
// with the same value at the same moment without playing each read.
// Inlined, the loop compiles as it would written out where it is used.
#if defined(DOS_REAL_MODE)
[[gnu::always_inline]] inline uint8_t inportb_until_set(uint16_t port, uint8_t mask) {
    uint8_t value;
    do value = inportb(port);
    while (!(value & mask));
    return value;
}
[[gnu::always_inline]] inline uint8_t inportb_until_clear(uint16_t port, uint8_t mask) {
    uint8_t value;
    do value = inportb(port);
    while (value & mask);
    return value;
}
#else
uint8_t inportb_until_set(uint16_t port, uint8_t mask);
uint8_t inportb_until_clear(uint16_t port, uint8_t mask);
#endif

// Far data: read-only bytes outside the data segment (in the DOS build the
// release screen and the music module, each in a segment of its own), read
// only through far_read, like text memory. A real-mode build holds
// segment:offset in 32 bits; elsewhere it is a plain pointer.
#if defined(DOS_REAL_MODE)
typedef uint32_t far_address;
uint8_t far_read(far_address bytes, uint16_t offset);
#else
typedef const uint8_t* far_address;
inline uint8_t far_read(far_address bytes, uint16_t offset) { return bytes[offset]; }
#endif

// The program's entry: the machine calls it as DOS would call main().
int dos_main(int argc, char** argv);
