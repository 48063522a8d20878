// KERNELS.EXE: the kernels of cpu_kernels.cpp with the timer tick hooked
// by a handler that overwrites every register it may. Each checksum goes
// out on the debug port as four bytes, low first, then the ticks taken.
// Exit code 0, or 1 when no tick came while the kernels ran.
#include "pc_io.h"
#include "cpu_kernels.h"

namespace {

constexpr uint16_t DEBUG_PORT = 0xE9;   // decoded by no PC device; emulators' debug console
constexpr uint8_t USER_TICK_INT = 0x1C;
constexpr uint8_t DOS_INT = 0x21;
constexpr uint16_t DOS_GET_VECTOR = 0x3500;
constexpr uint16_t DOS_SET_VECTOR = 0x2500;

volatile uint32_t ticks;

void on_tick() {
    ticks = ticks + 1;
    asm volatile(
        "movl $0xDEADBEEF, %%eax\n\tmovl %%eax, %%ebx\n\tmovl %%eax, %%ecx\n\t"
        "movl %%eax, %%edx\n\tmovl %%eax, %%esi\n\tmovl %%eax, %%edi"
        :
        :
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc");
}

void send(uint32_t value) {
    for (int i = 0; i < 4; ++i) outportb(DEBUG_PORT, static_cast<uint8_t>(value >> (8 * i)));
}

void set_tick_vector(interrupt_handler handler) {
    cpu_regs r{};
    r.ax = DOS_SET_VECTOR | USER_TICK_INT;
    r.vector = handler;
    int86(DOS_INT, &r);
}

}  // namespace

void far_write_fs(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
                 :
                 : "r"(segment), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

uint8_t far_read_gs(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %b0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

int dos_main(int, char**) {
    cpu_regs r{};
    r.ax = DOS_GET_VECTOR | USER_TICK_INT;
    int86(DOS_INT, &r);
    const interrupt_handler saved = r.vector;
    set_tick_vector(on_tick);
    for (int i = 0; i < kCpuKernelCount; ++i) send(kCpuKernels[i].run(kCpuKernelSeed));
    set_tick_vector(saved);
    send(ticks);
    return ticks ? 0 : 1;
}
