// A real-mode x86 CPU (386 instruction set, no FPU) with 1 MiB of memory,
// built on libx86emu. The caller owns everything around it: port accesses
// and trap instructions go to its callbacks, hardware interrupts are raised
// by it between run() slices, and time is the instruction count.
//
// Traps: kTrapOpcode (an invalid opcode) followed by a 16-bit number calls
// CpuHooks::trap with that number; the CPU goes on after the four bytes. A
// service routine in emulated memory (a BIOS stub, a thunk) uses it to reach
// the host, so a program that hooks a vector and chains on still gets there.
//
// libx86emu 3.5's defects are mended here (cpu.cpp says how): shift and
// rotate counts in CL are masked to 5 bits as the 386 does, PUSHF keeps
// IOPL and NT, and a 32-bit [ebp+disp8] operand uses SS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc_flags.h"

struct x86emu_s;

namespace x86 {

// General registers in their encoding order, and segment registers.
enum class Reg { eax, ecx, edx, ebx, esp, ebp, esi, edi };
enum class Seg { es, cs, ss, ds, fs, gs };

// FLAGS bits, the PC's own (pc_flags.h).
using pc::kFlagAlwaysSet;
using pc::kFlagCarry;
using pc::kFlagDirection;
using pc::kFlagInterrupt;
using pc::kFlagSign;
using pc::kFlagTrap;
using pc::kFlagZero;

constexpr uint32_t kMemoryBytes = 1u << 20;  // real mode without A20: addresses wrap at 1 MiB
constexpr uint32_t kPageBytes = 4096;        // granularity of map()

// 0F 0B is UD2, the opcode Intel reserves as always invalid.
constexpr uint8_t kTrapOpcode[2] = {0x0F, 0x0B};
constexpr uint32_t kTrapBytes = 4;  // the opcode and the trap number

class Cpu;

// What a trap handler wants next.
enum class TrapResult {
    resume,  // go on after the trap
    repeat,  // run the trap again (a service waiting for something; interrupts are taken in between)
};

struct CpuHooks {
    void* context = nullptr;
    // Port accesses; bytes is 1, 2 or 4. Without in, ports read all ones.
    uint32_t (*port_in)(void* context, uint16_t port, unsigned bytes) = nullptr;
    void (*port_out)(void* context, uint16_t port, uint32_t value, unsigned bytes) = nullptr;
    // A trap instruction; without it a trap is an invalid opcode (INT 06h, as
    // every exception, goes through the vector table).
    TrapResult (*trap)(void* context, Cpu& cpu, uint16_t number) = nullptr;
    // memory_changes() and memory_fingerprint() kept up to date; a caller
    // that asks neither spares every write that changes memory their upkeep.
    bool track_memory = true;
};

// Why run() returned.
enum class Stop {
    limit,    // the instruction count was reached
    stopped,  // stop() was called by a hook
    halted,   // HLT: the CPU waits for an interrupt
};

class Cpu {
public:
    explicit Cpu(CpuHooks hooks);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // The 1 MiB of RAM, linear addresses.
    uint8_t* memory() { return ram_; }
    // Puts host memory (bytes, a multiple of kPageBytes) at a page-aligned
    // linear address in place of the RAM there, e.g. a video adapter's
    // text memory. nullptr leaves the range unmapped: reads all ones, writes lost.
    void map(uint32_t address, uint8_t* host, uint32_t bytes);

    uint32_t reg(Reg r) const;
    void set_reg(Reg r, uint32_t value);
    uint16_t seg(Seg s) const;
    void set_seg(Seg s, uint16_t value);  // real mode: base = value x 16
    uint32_t eip() const;
    void set_eip(uint32_t value);
    uint32_t eflags() const;
    void set_eflags(uint32_t value);
    uint32_t linear(Seg s, uint32_t offset) const { return (uint32_t{seg(s)} * 16 + offset) % kMemoryBytes; }

    // Memory at linear addresses, through the same map as the program.
    uint8_t read8(uint32_t address) const {
        if (flat_) return flat_[address % kMemoryBytes];
        const uint8_t* p = page(address);
        return p ? p[address % kPageBytes] : 0xFF;
    }
    uint16_t read16(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void push16(uint16_t value);
    uint16_t pop16();

    // Instructions executed since construction (a REP string instruction counts once).
    uint64_t instructions() const;
    // Counts n more instructions as run, for a caller that has played their
    // effect itself (a polling loop whose rounds change nothing but time).
    void skip_instructions(uint64_t n);
    // Writes by the program that changed a byte of memory, since construction
    // (with CpuHooks::track_memory; else 0).
    uint64_t memory_changes() const { return memory_changes_; }
    // A fingerprint of memory kept up to date by the program's writes: the
    // XOR of a 128-bit hash of (address, value) over the bytes that changed
    // (Zobrist hashing). Between two moments at which only the program wrote
    // memory, equal fingerprints mean equal memory (different memories
    // collide with a chance of 2^-128), however often bytes were written
    // and put back in between. The caller's own writes (write8, push16,
    // a device's memory) do not count. Without CpuHooks::track_memory it
    // stays as constructed.
    struct Fingerprint {
        uint64_t a = 0, b = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    Fingerprint memory_fingerprint() const { return fingerprint_; }
    // Runs until `count` more instructions have run, or a hook calls stop(),
    // or HLT. A halted CPU stays halted (run() returns at once)
    // until interrupt() is called.
    Stop run(uint64_t count);
    // From a hook: run() returns after the current instruction.
    void stop();

    bool interrupts_enabled() const { return eflags() & kFlagInterrupt; }
    // The instruction just run was an STI that set IF: the 386 takes no
    // interrupt until the one after it has run (so STI; RET or STI; HLT
    // are whole). run(1) ends the shadow.
    bool in_interrupt_shadow() const { return sti_shadow_; }
    // IF set and no STI shadow: an interrupt() now is what a 386 would take.
    bool can_take_interrupt() const { return interrupts_enabled() && !sti_shadow_; }
    // Takes interrupt `vector` as the CPU takes a hardware interrupt: pushes
    // FLAGS, CS and IP, clears IF and TF, and jumps through the vector table
    // at linear address 0. Ends a halt.
    void interrupt(uint8_t vector);

private:
    static unsigned memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type);
    static int on_interrupt(x86emu_s* emu, uint8_t number, unsigned type);
    static int before_instruction(x86emu_s* emu);
    void mend_instruction();
    void undo_mending();
    uint8_t* page(uint32_t address) const { return pages_[(address % kMemoryBytes) / kPageBytes]; }
    // The host bytes of an access to `bytes` bytes at a linear address below
    // 1 MiB, when they are contiguous; nullptr when it goes byte by byte.
    uint8_t* whole(uint32_t address, unsigned bytes) const {
        if (flat_) return address + bytes <= kMemoryBytes ? flat_ + address : nullptr;
        uint8_t* p = page(address);
        return p && address % kPageBytes + bytes <= kPageBytes ? p + address % kPageBytes : nullptr;
    }

    CpuHooks hooks_;
    x86emu_s* emu_;
    uint8_t* ram_;
    uint8_t* pages_[kMemoryBytes / kPageBytes];
    uint8_t* flat_ = nullptr;  // the whole 1 MiB as one block of host memory (pages_ contiguous), or nullptr
    bool halted_ = false;
    bool stopped_ = false;
    // State a mended instruction changed, put back before the next one.
    bool mending_ = false;  // any of the three below
    bool count_masked_ = false;
    uint8_t saved_cl_ = 0;
    bool ds_as_ss_ = false;
    bool sti_shadow_ = false;
    uint64_t memory_changes_ = 0;
    void write_memory(uint32_t address, const uint32_t* value, unsigned bytes);
    void note_change(uint32_t address, const uint8_t* old, const uint8_t* now, unsigned bytes);
    Fingerprint fingerprint_;
    enum class FlagsMending { none, pushed, popped } flags_mended_ = FlagsMending::none;
};

}  // namespace x86
