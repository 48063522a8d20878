// pex_runtime.h for a PEX file of the 16-bit form (g++ -m16, linked as a
// small-model MZ .EXE with dos/exe.ld and pex_dos_entry.asm): the three
// places the host fills, and what the file does when DOS runs it.
#include "pex_runtime.h"

extern "C" {

PexService const* pex_service_table = nullptr;
PexHostData* pex_host_data = nullptr;
PexBiosInterrupt pex_bios_interrupt = nullptr;

// Called by pex_dos_entry.asm with DS = ES = SS; returns the exit code.
int pex_dos_shell_main() {
    static const char banner[] = PEX_SHELL_BANNER;
    constexpr uint16_t kDosWrite = 0x4000;   // INT 21h AH=40h: write CX bytes at DS:DX to handle BX
    constexpr uint16_t kStandardOutput = 1;
    uint16_t ax = kDosWrite;
    asm volatile("int $0x21" : "+a"(ax) : "b"(kStandardOutput), "c"(sizeof banner - 1), "d"(banner) : "memory", "cc");
    return PEX_SHELL_EXIT_CODE;
}

}  // extern "C"

// The host reads the header with the 32-bit fields of PexDosHeader.
static_assert(sizeof(PexHeader) == sizeof(PexDosHeader), "PexHeader of the 16-bit form");
