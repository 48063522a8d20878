// The storage behind pex_runtime.h and the shell entry of a PEX file.
//
// A PEX is a shared object. Linked with -e pex_shell_entry and carrying an
// .interp section, the same file can be run from a shell: the kernel starts
// the dynamic linker, which relocates the file and jumps to pex_shell_entry.
// The C library is not initialised on that road, so the entry speaks to the
// kernel directly. dlopen() ignores both the entry and .interp.
#include "pex_runtime.h"

extern "C" {

PexService const* pex_service_table = nullptr;
PexHostData* pex_host_data = nullptr;
PexBiosInterrupt pex_bios_interrupt = nullptr;

// Debian's dynamic linker paths; the linker makes this the PT_INTERP.
#if defined(__x86_64__)
#define PEX_DYNAMIC_LINKER "/lib64/ld-linux-x86-64.so.2"
#elif defined(__aarch64__)
#define PEX_DYNAMIC_LINKER "/lib/ld-linux-aarch64.so.1"
#else
#error "pex_runtime: no shell entry for this processor"
#endif
__attribute__((section(".interp"), used)) const char pex_interp[] = PEX_DYNAMIC_LINKER;

// Called by pex_shell_entry on a 16-byte aligned stack; never returns.
__attribute__((visibility("hidden"), noreturn, used)) void pex_shell_main() {
    static const char banner[] = PEX_SHELL_BANNER;
    const long length = sizeof(banner) - 1;
#if defined(__x86_64__)
    constexpr long kSysWrite = 1, kSysExitGroup = 231;  // asm/unistd_64.h
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(kSysWrite), "D"(1L), "S"(banner), "d"(length) : "rcx", "r11", "memory");
    asm volatile("syscall" : : "a"(kSysExitGroup), "D"(long{PEX_SHELL_EXIT_CODE}) : "rcx", "r11", "memory");
#elif defined(__aarch64__)
    constexpr long kSysWrite = 64, kSysExitGroup = 94;  // asm-generic/unistd.h
    register long x8 asm("x8") = kSysWrite;
    register long x0 asm("x0") = 1;
    register long x1 asm("x1") = reinterpret_cast<long>(banner);
    register long x2 asm("x2") = length;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
    x8 = kSysExitGroup;
    x0 = PEX_SHELL_EXIT_CODE;
    asm volatile("svc 0" : : "r"(x8), "r"(x0) : "memory");
#endif
    __builtin_unreachable();
}

}  // extern "C"

// The process entry: the kernel leaves the stack 16-byte aligned with no
// return address on it, so align explicitly and call into C++ normally.
#if defined(__x86_64__)
asm(".text\n"
    ".globl pex_shell_entry\n"
    ".hidden pex_shell_entry\n"
    ".type pex_shell_entry,@function\n"
    "pex_shell_entry:\n"
    "  xor %ebp, %ebp\n"
    "  and $-16, %rsp\n"
    "  call pex_shell_main\n"
    "  hlt\n"
    ".size pex_shell_entry, .-pex_shell_entry\n");
#elif defined(__aarch64__)
asm(".text\n"
    ".globl pex_shell_entry\n"
    ".hidden pex_shell_entry\n"
    ".type pex_shell_entry,%function\n"
    "pex_shell_entry:\n"
    "  mov x29, #0\n"
    "  mov x30, #0\n"
    "  mov x9, sp\n"
    "  and x9, x9, #-16\n"
    "  mov sp, x9\n"
    "  bl pex_shell_main\n"
    "  brk #0\n"
    ".size pex_shell_entry, .-pex_shell_entry\n");
#endif
