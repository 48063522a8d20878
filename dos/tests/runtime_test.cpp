// RUNTEST.EXE, run as `RUNTEST  one   two`: the start-up and the interrupt
// stub of dos/ do what g++ code needs.
// - The INT 1Ch stub keeps every 32-bit register of the code it interrupts:
//   the timer tick is hooked with a C++ function through int86, as the music
//   player does, and the program spins for TICKS ticks holding known values
//   in EAX..EBP while the handler overwrites all it may (a C++ body restores
//   EBX, ESI, EDI and EBP itself; EAX, ECX and EDX are the stub's to keep, and
//   a pusha in place of pushad loses their high halves).
// - Static constructors ran before dos_main.
// - The command tail arrives as argc/argv split at blanks.
// Exit code 0 when all hold; 1 a register changed, 2 no tick came through,
// 3 no constructor ran, 4 the command line came wrong.
#include "pc_io.h"

namespace {

constexpr uint32_t CONSTRUCTED = 0xC0FFEE;
uint32_t constructed;

struct RunsAtStartUp {
    RunsAtStartUp() { constructed = CONSTRUCTED; }
};
RunsAtStartUp runs_at_start_up;

bool same(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr uint8_t USER_TICK_INT = 0x1C;
constexpr uint8_t DOS_INT = 0x21;
constexpr uint16_t DOS_GET_VECTOR = 0x3500;
constexpr uint16_t DOS_SET_VECTOR = 0x2500;
constexpr uint32_t TICKS = 18;  // about a second at 18.2 Hz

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

// 0 when EAX..EBP kept their values until TICKS ticks had passed.
uint32_t hold_registers() {
    uint32_t changed;
    asm volatile(
        "pushl %%ebp\n\t"
        "movl $0x11111111, %%eax\n\tmovl $0x22222222, %%ebx\n\tmovl $0x33333333, %%ecx\n\t"
        "movl $0x44444444, %%edx\n\tmovl $0x55555555, %%esi\n\tmovl $0x66666666, %%edi\n\t"
        "movl $0x77777777, %%ebp\n"
        "1:\n\t"
        "cmpl $0x11111111, %%eax\n\tjne 2f\n\t"
        "cmpl $0x22222222, %%ebx\n\tjne 2f\n\t"
        "cmpl $0x33333333, %%ecx\n\tjne 2f\n\t"
        "cmpl $0x44444444, %%edx\n\tjne 2f\n\t"
        "cmpl $0x55555555, %%esi\n\tjne 2f\n\t"
        "cmpl $0x66666666, %%edi\n\tjne 2f\n\t"
        "cmpl $0x77777777, %%ebp\n\tjne 2f\n\t"
        "cmpl %[n], %[ticks]\n\tjb 1b\n\t"
        "xorl %%eax, %%eax\n\tjmp 3f\n"
        "2:\n\tmovl $1, %%eax\n"
        "3:\n\tpopl %%ebp"
        : "=a"(changed)
        : [n] "i"(TICKS), [ticks] "m"(ticks)
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return changed;
}

}  // namespace

int dos_main(int argc, char** argv) {
    if (constructed != CONSTRUCTED) return 3;
    if (argc != 3 || !same(argv[1], "one") || !same(argv[2], "two") || argv[3] != nullptr) return 4;
    cpu_regs r{};
    r.ax = DOS_GET_VECTOR | USER_TICK_INT;
    int86(DOS_INT, &r);
    const interrupt_handler saved = r.vector;
    r = cpu_regs{};
    r.ax = DOS_SET_VECTOR | USER_TICK_INT;
    r.vector = on_tick;
    int86(DOS_INT, &r);
    const uint32_t changed = hold_registers();
    r = cpu_regs{};
    r.ax = DOS_SET_VECTOR | USER_TICK_INT;
    r.vector = saved;
    int86(DOS_INT, &r);
    if (changed) return 1;
    return ticks < TICKS ? 2 : 0;
}
