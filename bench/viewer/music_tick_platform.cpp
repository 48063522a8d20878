// The machine of bench_music_tick: ports into a sink that keeps the last
// byte, INT 21h's get and set vector, nothing else.
#include "pc_io.h"

namespace {
volatile uint8_t port_sink[2];
interrupt_handler tick_vector;
constexpr uint8_t DOS_SET_VECTOR = 0x25, DOS_GET_VECTOR = 0x35;
}  // namespace

interrupt_handler bench_tick_vector() { return tick_vector; }

uint8_t inportb(uint16_t) { return port_sink[0]; }
void outportb(uint16_t port, uint8_t value) { port_sink[port & 1] = value; }
void outport(uint16_t, uint16_t) {}
void int86(uint8_t, cpu_regs* regs) {
    if (regs->ax >> 8 == DOS_SET_VECTOR) tick_vector = regs->vector;
    if (regs->ax >> 8 == DOS_GET_VECTOR) regs->vector = tick_vector;
}
uint8_t* text_memory() { return nullptr; }
void delay(uint16_t) {}
int dos_main(int, char**) { return 0; }
