// pex_runtime.h for a PEX file of the 16-bit form (g++ -m16, linked as a
// small-model MZ .EXE with dos/exe.ld and pex_dos_entry.asm): the three
// places the host fills, and what the file does when DOS runs it.
#include "pex_runtime.h"

extern "C" {

PexService const* pex_service_table = nullptr;
PexHostData* pex_host_data = nullptr;
PexBiosInterrupt pex_bios_interrupt = nullptr;

// What pex_dos_entry.asm writes when DOS runs the file, and its exit code.
extern const char pex_dos_banner[] = PEX_SHELL_BANNER;
extern const uint16_t pex_dos_banner_bytes = sizeof pex_dos_banner - 1;
extern const uint8_t pex_dos_exit_code = PEX_SHELL_EXIT_CODE;

}  // extern "C"

// The host reads the header with the 32-bit fields of PexDosHeader.
static_assert(sizeof(PexHeader) == sizeof(PexDosHeader), "PexHeader of the 16-bit form");
