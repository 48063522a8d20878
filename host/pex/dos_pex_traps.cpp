// Every trap of a 16-bit run: a service thunk, the BIOS stand-in's thunk,
// the return thunk, and the stub of each interrupt vector (INT 16h served,
// every other one a fault that ends the run).
#include <cstdio>
#include <string>

#include "pc_bios.h"
#include "pex/dos_pex_machine.h"

namespace pexhost {
namespace {

using x86::Reg;
using x86::Seg;
using namespace dos_pex;

const char* vector_meaning(uint8_t vector) {
    switch (vector) {
    case 0x00: return " (a division by zero)";
    case 0x06: return " (an instruction the CPU does not know)";
    case 0x21: return " (a DOS call: there is no DOS under pexhost)";
    default: return "";
    }
}

}  // namespace

x86::CpuHooks DosPex::Machine::hooks() {
    x86::CpuHooks h;
    h.context = this;
    h.trap = on_trap;
    h.track_memory = false;  // nothing here looks at the fingerprint
    return h;
}

x86::TrapResult DosPex::Machine::on_trap(void* context, Cpu& c, uint16_t number) {
    Machine& m = *static_cast<Machine*>(context);
    // Calls a longjmp has left are over: the trapping CPU is the innermost.
    for (int k = m.depth - 1; k >= 0; --k) {
        if (m.levels[k].cpu == &c) {
            m.depth = k + 1;
            break;
        }
    }
    if (number < PEX_SERVICE_SLOTS)
        m.serve(c, number);
    else if (number == kBiosTrap)
        m.bios(c);
    else if (number == kReturnTrap)
        m.returned(c);
    else if (number >= kFaultTrap && number < kFaultTrap + kVectors)
        m.interrupted(c, static_cast<uint8_t>(number - kFaultTrap));
    else
        m.fault(c, "an unknown host trap");
    if (m.faulted) c.stop();
    return x86::TrapResult::resume;
}

void DosPex::Machine::fault(Cpu& c, const std::string& what) {
    char where[32];
    std::snprintf(where, sizeof where, " at %04X:%04X", c.seg(Seg::cs), c.eip() & 0xFFFF);
    report("stopped by " + what + where + ": the run is ended");
    faulted = true;
    c.stop();
}

// INT 16h from the PEX's own code: served as the BIOS stand-in serves
// it (AH = 05h stores a keystroke), from the CPU's registers; then the
// IRET the stub stands for, with the carry the service left.
void DosPex::Machine::keyboard_interrupt(Cpu& c) {
    const uint32_t sp = c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF);
    const uint16_t stacked_flags = c.read16(sp + 4);
    PexBiosRegs regs{static_cast<uint16_t>(c.reg(Reg::eax)), static_cast<uint16_t>(c.reg(Reg::ebx)),
                     static_cast<uint16_t>(c.reg(Reg::ecx)), static_cast<uint16_t>(c.reg(Reg::edx)), stacked_flags};
    host->bios(PEX_BIOS_KEYBOARD, &regs);
    const auto set16 = [&c](Reg r, uint16_t value) { c.set_reg(r, (c.reg(r) & 0xFFFF0000u) | value); };
    set16(Reg::eax, regs.ax);
    set16(Reg::ebx, regs.bx);
    set16(Reg::ecx, regs.cx);
    set16(Reg::edx, regs.dx);
    const uint16_t ip = c.pop16(), cs = c.pop16();
    const uint16_t flags = c.pop16();
    c.set_eip(ip);
    c.set_seg(Seg::cs, cs);
    c.set_eflags((flags & ~pc::kFlagCarry) | (regs.flags & pc::kFlagCarry));
}

void DosPex::Machine::interrupted(Cpu& c, uint8_t vector) {
    if (vector == PEX_BIOS_KEYBOARD) {
        keyboard_interrupt(c);
        return;
    }
    // The stub was entered as an interrupt: IP, CS and FLAGS of the
    // interrupted instruction are on the stack.
    const uint32_t sp = c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF);
    c.set_seg(Seg::cs, c.read16(sp + 2));
    c.set_eip(c.read16(sp));
    char what[24];
    std::snprintf(what, sizeof what, "interrupt %02Xh", vector);
    fault(c, what + std::string(vector_meaning(vector)));
}

}  // namespace pexhost
