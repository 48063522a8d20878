// viewer/pc_io.h on a real PC: IN and OUT, text memory and far data through FS, software
// interrupts through dos_interrupt, and the BIOS wait for delay().
#include "pc_io.h"

#include "dos_registers.h"

namespace {

constexpr uint8_t VIDEO_BIOS_INT = 0x10;
constexpr uint8_t VIDEO_BIOS_FONT = 0x11;  // AH: character generator, table at ES:BP
constexpr uint8_t SYSTEM_BIOS_INT = 0x15;
constexpr uint16_t SYSTEM_BIOS_WAIT = 0x8600;  // AT BIOS: wait CX:DX microseconds
constexpr uint8_t DOS_INT = 0x21;
constexpr uint8_t DOS_SET_VECTOR = 0x25;  // AL = number, DS:DX = handler
constexpr uint8_t DOS_GET_VECTOR = 0x35;  // AL = number, ES:BX = handler
constexpr uint32_t US_PER_MS = 1000;

// A far address kept in 32 bits as segment:offset, the way int86 hands out
// the vectors that INT 21h 35h reads (a C++ function's address has segment 0).
constexpr uint32_t segment_offset(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) << 16 | offset;
}

uint16_t data_segment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

uint16_t code_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Keeps the low 16 bits, so the pointer must lie in the first 64 KB of the segment it is used
// with.
uint16_t near_offset(const void* pointer) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

uint8_t inportb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void outportb(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void outport(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

void text_write(uint16_t offset, uint8_t value) {
    if (offset >= TEXT_MEMORY_BYTES) return;
    // FS is loaded on each call and stays on text memory afterwards; DS is not touched, so
    // ordinary data access goes on as before.
    asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
                 :
                 : "r"(TEXT_SEGMENT), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

void text_write_block(uint16_t offset, const uint8_t* bytes, uint16_t count) {
    if (offset >= TEXT_MEMORY_BYTES) return;
    // The offset test above keeps the difference at 1 or more. A block that would run past the end
    // of text memory is cut there.
    if (count > TEXT_MEMORY_BYTES - offset) count = static_cast<uint16_t>(TEXT_MEMORY_BYTES - offset);
    uint32_t destination = offset;
    uint32_t source = near_offset(bytes);
    uint32_t left = count;
    // rep movsb stores through ES, which compiled code expects to equal DS; hence the push and pop
    // around the copy.
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+D"(destination), "+S"(source), "+c"(left)
                 : "r"(TEXT_SEGMENT)
                 : "memory");
}

// FS as text_write has it: loaded for each access, so an interrupt handler
// that loads FS too (the stub keeps it) changes nothing here.
uint8_t far_read(far_address bytes, uint16_t offset) {
    uint8_t value;
    asm("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
        : "=q"(value)
        : "r"(static_cast<uint16_t>(bytes >> 16)), "r"(static_cast<uint32_t>(static_cast<uint16_t>(bytes + offset))));
    return value;
}

void int86(uint8_t number, cpu_regs* regs) {
    const uint16_t ds = data_segment();
    DosRegisters r{regs->ax, regs->bx, regs->cx, regs->dx, regs->si, regs->di, regs->bp, ds, ds, 0};
    const uint8_t service = static_cast<uint8_t>(regs->ax >> 8);
    if (regs->far_ptr) {
        if (number == VIDEO_BIOS_INT && service == VIDEO_BIOS_FONT)
            r.bp = near_offset(regs->far_ptr);
        else
            r.dx = near_offset(regs->far_ptr);
    }
    if (number == DOS_INT && service == DOS_SET_VECTOR) {
        const uint32_t handler = reinterpret_cast<uintptr_t>(regs->vector);
        if (handler >> 16) {
            r.ds = static_cast<uint16_t>(handler >> 16);
            r.dx = static_cast<uint16_t>(handler);
        } else {
            dos_handler_body = regs->vector;
            r.ds = code_segment();
            r.dx = near_offset(reinterpret_cast<const void*>(dos_handler_stub));
        }
    }
    dos_interrupt(number, &r);
    regs->ax = r.ax;
    regs->bx = r.bx;
    regs->cx = r.cx;
    regs->dx = r.dx;
    regs->si = r.si;
    regs->di = r.di;
    regs->bp = r.bp;
    regs->flags = r.flags;
    if (number == DOS_INT && service == DOS_GET_VECTOR)
        regs->vector = reinterpret_cast<interrupt_handler>(static_cast<uintptr_t>(segment_offset(r.es, r.bx)));
}

void delay(uint16_t ms) {
    if (ms == 0) return;
    // The longest wait, 65535 ms, gives 65,535,000 and fits 32 bits. 1000 ms gives 0xF4240, passed
    // as CX = 0x000F and DX = 0x4240.
    const uint32_t us = ms * US_PER_MS;
    DosRegisters r{
        SYSTEM_BIOS_WAIT, 0, static_cast<uint16_t>(us >> 16), static_cast<uint16_t>(us), 0, 0, 0, data_segment(),
        data_segment(),   0};
    dos_interrupt(SYSTEM_BIOS_INT, &r);
}
