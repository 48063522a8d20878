// A CPU with a program of a few bytes loaded at 1000:0000, its ports and
// traps recorded as text lines.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "x86/cpu.h"

namespace x86::test {

constexpr uint16_t kCodeSegment = 0x1000;
constexpr uint8_t kHlt = 0xF4;

// The hooks receive this object's address as their context, so a TestMachine must stay where it
// was constructed.
struct TestMachine {
    TestMachine() : cpu(CpuHooks{.context = this, .port_in = port_in, .port_out = port_out, .trap = trap}) {
        cpu.set_seg(Seg::cs, kCodeSegment);
        cpu.set_eip(0);
    }
    // Code at CS:0, ended by HLT; runs it to the HLT.
    void load(std::initializer_list<uint8_t> code) {
        // Only memory is written here: EIP is left alone, so a second load does not rewind the
        // program.
        uint32_t at = cpu.linear(Seg::cs, 0);
        for (uint8_t b : code) cpu.write8(at++, b);
        cpu.write8(at, kHlt);
    }
    // The limit makes a program that never halts return Stop::limit instead of hanging the test.
    Stop run_to_halt(uint64_t limit = 100000) { return cpu.run(limit); }

    static uint32_t port_in(void* self, uint16_t port, unsigned bytes) {
        auto& m = *static_cast<TestMachine*>(self);
        // Numbers are logged in decimal: a byte read of port 3DAh gives "in 986/1".
        m.log.push_back("in " + std::to_string(port) + "/" + std::to_string(bytes));
        return m.in_value;
    }
    static void port_out(void* self, uint16_t port, uint32_t value, unsigned bytes) {
        auto& m = *static_cast<TestMachine*>(self);
        m.log.push_back("out " + std::to_string(port) + "/" + std::to_string(bytes) + "=" + std::to_string(value));
        // The flag stays set, so each later OUT stops the run too until the test clears it.
        if (m.stop_on_out) m.cpu.stop();
    }
    static TrapResult trap(void* self, Cpu& cpu, uint16_t number) {
        auto& m = *static_cast<TestMachine*>(self);
        m.log.push_back("trap " + std::to_string(number) + " ax=" + std::to_string(cpu.reg(Reg::eax) & 0xFFFF));
        // Logging comes before this check, so repeats = 2 leaves three lines: two repeated traps
        // and the resumed one.
        if (m.repeats > 0) {
            --m.repeats;
            return TrapResult::repeat;
        }
        return TrapResult::resume;
    }

    Cpu cpu;
    std::vector<std::string> log;
    uint32_t in_value = 0;
    int repeats = 0;
    bool stop_on_out = false;
};

}  // namespace x86::test
