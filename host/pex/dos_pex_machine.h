// The state of one loaded 16-bit PEX and the host's side of its run. Its
// concerns live in files of their own: the memory layout
// (dos_pex_layout.*), nested calls (dos_pex_calls.cpp), trap dispatch and
// faults (dos_pex_traps.cpp), the services' arguments and results
// (dos_pex_services.cpp) and key handlers bound to native functions
// (dos_pex_handlers.*). Nothing here keeps a C++ object with a destructor
// on the stack across a service call: a service may longjmp.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "pex/dos_pex.h"
#include "pex/dos_pex_layout.h"
#include "x86/cpu.h"

namespace pexhost {

// The entry, and handlers called back while a service runs (each on a CPU
// of its own over the same memory, below the stack of the one waiting).
constexpr int kDosPexMaxCallDepth = 4;

struct DosPex::Machine {
    using Cpu = x86::Cpu;

    std::unique_ptr<Cpu> cpu;
    std::unique_ptr<Cpu> callback_cpus[kDosPexMaxCallDepth];  // [k] runs call level k > 0
    // A callback CPU whose call has not come back: a longjmp left it (a
    // handler's end_plugin ending a nested run) in the middle of an
    // instruction, so it is not used again but made anew.
    bool callback_left[kDosPexMaxCallDepth] = {};
    PexDosHeader header{};
    dos_pex::Layout at;

    const DosPexHost* host = nullptr;
    struct Level {
        Cpu* cpu;
        uint32_t return_esp;  // ESP once the called function has returned to the return thunk
        bool returned;
    };
    Level levels[kDosPexMaxCallDepth] = {};
    int depth = 0;
    bool faulted = false;
    std::string text;  // what the last host_printf or host_sprintf formatted

    // Memory.
    uint8_t* ram() { return cpu->memory(); }
    uint32_t data_linear(uint32_t offset) const { return at.data_linear(offset); }
    uint32_t peek32(uint32_t linear) {
        uint32_t value = 0;
        if (linear + dos_pex::kWordBytes <= x86::kMemoryBytes) std::memcpy(&value, ram() + linear, dos_pex::kWordBytes);
        return value;
    }
    void poke32(uint32_t linear, uint32_t value) {
        if (linear + dos_pex::kWordBytes <= x86::kMemoryBytes) std::memcpy(ram() + linear, &value, dos_pex::kWordBytes);
    }
    void report(const std::string& line) {
        if (host && host->report) host->report(line);
    }

    // Nested calls (dos_pex_calls.cpp). call runs the function at CS:entry
    // on c with 32-bit arguments, its stack below esp, and returns EAX; a
    // fault ends it and every call around it.
    uint32_t call(Cpu& c, uint32_t entry, const uint32_t* args, int count, uint32_t esp);
    // A handler the PEX installed, called back by the host while one of
    // its services runs.
    int16_t call_handler(uint32_t offset, int16_t code);
    void returned(Cpu& c);

    // Traps (dos_pex_traps.cpp).
    x86::CpuHooks hooks();
    static x86::TrapResult on_trap(void* context, Cpu& c, uint16_t number);
    // Ends the run with "stopped by what at CS:IP".
    void fault(Cpu& c, const std::string& what);
    void interrupted(Cpu& c, uint8_t vector);
    void keyboard_interrupt(Cpu& c);

    // Services (dos_pex_services.cpp): arguments from the PEX's stack, its
    // pointers checked against its data segment, the result in EAX.
    void serve(Cpu& c, uint16_t slot);
    void bios(Cpu& c);
    // The i-th 32-bit argument of the near call a thunk is serving.
    uint32_t argument(Cpu& c, int i);
    // bytes bytes at DS:offset, inside the data segment; nullptr when not.
    uint8_t* data_bytes(uint32_t offset, uint32_t bytes);
    // The text at DS:offset (nullptr for 0); ok is false when it does not
    // end inside the data segment, which is then reported.
    const char* text_at(uint32_t offset, bool& ok);
    bool format(Cpu& c, int first);
    void print(Cpu& c);
    void sprint(Cpu& c);
    void get_ini(Cpu& c, PexGetIniFn service);
};

}  // namespace pexhost
