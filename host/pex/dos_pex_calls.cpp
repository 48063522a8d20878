// Calls into the PEX: the entry, and key handlers called back while a
// service waits, each level on a CPU of its own, returning through the
// return thunk.
#include <string>

#include "pc_flags.h"
#include "pex/dos_pex_machine.h"

namespace pexhost {
namespace {

using x86::Reg;
using x86::Seg;

constexpr uint32_t kSliceInstructions = 1u << 20;     // between looks at the run's state
constexpr uint32_t kEntryFlags = pc::kFlagAlwaysSet;  // IF and DF clear

uint32_t sign_extend16(int16_t value) { return static_cast<uint32_t>(int32_t{value}); }

}  // namespace

uint32_t DosPex::Machine::call(Cpu& c, uint32_t entry, const uint32_t* args, int count, uint32_t esp) {
    const int level = depth;
    c.set_seg(Seg::cs, at.code_segment);
    for (Seg s : {Seg::ds, Seg::es, Seg::ss, Seg::fs, Seg::gs}) c.set_seg(s, at.data_segment);
    c.set_eflags(kEntryFlags);
    for (int i = count - 1; i >= 0; --i) {
        esp -= dos_pex::kWordBytes;
        poke32(data_linear(esp), args[i]);
    }
    esp -= dos_pex::kWordBytes;
    poke32(data_linear(esp), at.return_thunk);
    c.set_reg(Reg::esp, esp);
    c.set_eip(entry);
    levels[level] = {&c, esp + dos_pex::kWordBytes, false};
    depth = level + 1;
    while (!levels[level].returned && !faulted) {
        if (c.run(kSliceInstructions) == x86::Stop::halted) fault(c, "HLT");
    }
    depth = level;
    return c.reg(Reg::eax);
}

int16_t DosPex::Machine::call_handler(uint32_t offset, int16_t code) {
    if (depth == 0 || faulted) return 0;
    if (depth == kDosPexMaxCallDepth) {
        report("key handler called back " + std::to_string(kDosPexMaxCallDepth - 1) + " deep: key not offered");
        return 0;
    }
    Cpu& waiting = *levels[depth - 1].cpu;
    const int level = depth;
    std::unique_ptr<Cpu>& helper = callback_cpus[level];
    if (!helper || callback_left[level]) {
        helper = std::make_unique<Cpu>(hooks());
        helper->map(0, ram(), x86::kMemoryBytes);
    }
    const uint32_t args[] = {sign_extend16(code)};
    callback_left[level] = true;
    const uint32_t result = call(*helper, offset, args, 1, waiting.reg(Reg::esp) & 0xFFFF);
    callback_left[level] = false;
    return static_cast<int16_t>(result);
}

// The return thunk: the call at this level has come back, or the PEX
// jumped there on its own.
void DosPex::Machine::returned(Cpu& c) {
    const uint32_t esp = c.reg(Reg::esp) & 0xFFFF;
    for (int k = depth - 1; k >= 0; --k) {
        if (levels[k].cpu == &c && levels[k].return_esp == esp) {
            levels[k].returned = true;
            c.stop();
            return;
        }
    }
    fault(c, "a jump to the host's return address");
}

}  // namespace pexhost
