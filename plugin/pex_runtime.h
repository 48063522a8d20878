// What every PEX links: the three places the host fills at load, the macro
// that defines a PEX's header, and the entry that runs when the PEX file is
// started from a shell ("ProBoard SDK 2.01", exit code 1).
//
// A PEX written in C++:
//     #include "pex_runtime.h"
//     static int my_main(int argc, char** argv) { ... }
//     PEX_DEFINE_HEADER(my_main)
// and built with add_pex(NAME sources...) from PexRuntime.cmake.
#ifndef PEX_RUNTIME_H
#define PEX_RUNTIME_H

#include "pex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by the host before the entry is called; null outside a host.
   Hidden, so that every loaded PEX (nested runs too) keeps its own. */
#define PEX_RUNTIME_HIDDEN __attribute__((visibility("hidden")))
extern PEX_RUNTIME_HIDDEN PexService const* pex_service_table; /* PEX_SERVICE_SLOTS slots */
extern PEX_RUNTIME_HIDDEN PexHostData* pex_host_data;
extern PEX_RUNTIME_HIDDEN PexBiosInterrupt pex_bios_interrupt;

/* The line a PEX file prints when it is run directly, and its exit code. */
#define PEX_SHELL_BANNER "ProBoard SDK 2.01\r\n"
#define PEX_SHELL_EXIT_CODE 1

/* The service in one slot, cast to its type, e.g.
   PEX_SERVICE(PexPutcFn, PEX_SLOT_PUTC)('A'); */
#define PEX_SERVICE(type, slot) ((type)pex_service_table[(slot)])

#ifdef __cplusplus
}
#define PEX_HEADER_LINKAGE extern "C"
#else
#define PEX_HEADER_LINKAGE
#endif

/* The magic of the form being built: a PEX of the 16-bit form is compiled
   freestanding for a 32-bit x86 target (g++ -m16), the ELF form is hosted. */
#if defined(__i386__) && !__STDC_HOSTED__
#define PEX_FORM_MAGIC PEX_DOS_MAGIC
#else
#define PEX_FORM_MAGIC PEX_MAGIC
#endif

/* Defines the exported header of this PEX with its entry function. */
#define PEX_DEFINE_HEADER(entry_function)                                                          \
    PEX_HEADER_LINKAGE __attribute__((visibility("default"), used)) const PexHeader pex_header = { \
        PEX_FORM_MAGIC,     PEX_INTERFACE_VERSION, (uint16_t)sizeof(PexHeader), (entry_function),  \
        &pex_service_table, &pex_host_data,        &pex_bios_interrupt};

#endif
