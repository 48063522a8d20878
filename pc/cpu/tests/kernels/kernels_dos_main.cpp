// KERNELS.EXE: the kernels of cpu_kernels.cpp with the timer tick hooked
// by a handler that overwrites every register it may. Each checksum goes
// out on the debug port as four bytes, low first, then the ticks taken;
// and each is printed as a line "NAME XXXXXXXX" (for DOSBox, which has no
// such port). Exit code 0, or 1 when no tick came while the kernels ran.
#include "cpu_kernels.h"
#include "pc_io.h"

namespace {

constexpr uint16_t DEBUG_PORT = 0xE9;  // decoded by no PC device; emulators' debug console
constexpr uint8_t USER_TICK_INT = 0x1C;
constexpr uint8_t DOS_INT = 0x21;
constexpr uint16_t DOS_GET_VECTOR = 0x3500;
constexpr uint16_t DOS_SET_VECTOR = 0x2500;
constexpr uint16_t DOS_WRITE_STRING = 0x0900;  // DS:DX, ended by '$'
constexpr int LINE_BYTES = 48;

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

void print_line(const char* name, uint32_t value) {
    char line[LINE_BYTES];
    int n = 0;
    while (*name && n < LINE_BYTES - 13) line[n++] = *name++;
    line[n++] = ' ';
    for (int shift = 28; shift >= 0; shift -= 4) line[n++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = '$';
    cpu_regs r{};
    r.ax = DOS_WRITE_STRING;
    r.far_ptr = line;
    int86(DOS_INT, &r);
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
    for (int i = 0; i < kCpuKernelCount; ++i) {
        const uint32_t sum = kCpuKernels[i].run(kCpuKernelSeed);
        send(sum);
        print_line(kCpuKernels[i].name, sum);
    }
    set_tick_vector(saved);
    send(ticks);
    print_line("ticks", ticks);
    return ticks ? 0 : 1;
}
