#include "cpu.h"

#include <x86emu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc_interrupts.h"

namespace x86 {

namespace {

// libx86emu's segment register slots, in our Seg order.
constexpr int kSegIndex[] = {R_ES_INDEX, R_CS_INDEX, R_SS_INDEX, R_DS_INDEX, R_FS_INDEX, R_GS_INDEX};

Cpu& owner(x86emu_t* emu) { return *static_cast<Cpu*>(emu->_private); }

i386_general_register& general(x86emu_regs_t& r, Reg reg) {
    switch (reg) {
    case Reg::eax: return r.gen.A;
    case Reg::ecx: return r.gen.C;
    case Reg::edx: return r.gen.D;
    case Reg::ebx: return r.gen.B;
    case Reg::esp: return r.spc.SP;
    case Reg::ebp: return r.spc.BP;
    case Reg::esi: return r.spc.SI;
    case Reg::edi: return r.spc.DI;
    }
    std::abort();
}

unsigned access_bytes(unsigned type) {
    static constexpr uint8_t kBytes[4] = {1, 2, 4, 1};  // X86EMU_MEMIO_8, _16, _32, _8_NOPERM
    return kBytes[type & 3];
}

// ---- the instructions libx86emu 3.5 gets wrong ----
//
// Shifts and rotates by CL (D2h, D3h, 0F A5h SHLD, 0F ADh SHRD): the 386
// uses CL & 31; libx86emu uses all of CL, so counts of 32 and more give 0
// (g++ relies on the masking for 64-bit shifts). CL is masked for the one
// instruction and put back after it. A byte or word SAR by its width or
// more leaves some values unchanged in libx86emu; the 386 fills them with
// the sign, as a SAR by width - 1 does (CF is undefined there).
// Not mended: a shift whose destination is CL, CX or ECX itself by 32 or
// more (masking CL in place would change the value shifted), and a word
// SHLD/SHRD by 16, which gives 0 instead of the source (g++ emits neither).
//
// PUSHF in real mode: the 386 pushes IOPL and NT (FLAGS bits 12-14) as they
// are; libx86emu pushes them clear, as a 286 does, and so fails the test
// programs use to tell a 386 from a 286. They are put into the pushed word
// after the instruction. POPF and IRET store every bit they pop, where the
// 386 keeps bit 1 set and bits 3, 5 and 15 clear: those are put right after.
//
// A memory operand [ebp+disp8] with 32-bit addressing (ModR/M mod 01,
// r/m 101, no SIB) is taken from DS instead of SS. For that one instruction
// DS's base is SS's; real mode makes putting it back simply selector x 16.

constexpr uint8_t kOperandSize = 0x66, kAddressSize = 0x67, kTwoByte = 0x0F;
constexpr uint8_t kShiftByClByte = 0xD2, kShiftByCl = 0xD3;
constexpr uint8_t kShldByCl = 0xA5, kShrdByCl = 0xAD;
constexpr uint8_t kPushf = 0x9C, kPopf = 0x9D, kIret = 0xCF, kSti = 0xFB;
constexpr uint32_t kFlagsIoplAndNt = 0x7000;    // bits 12-13 IOPL, 14 NT
constexpr uint32_t kFlagsAlwaysClear = 0x8028;  // in the low word, on the 386 (bit 1 is kFlagAlwaysSet)

constexpr bool is_prefix(uint8_t b) {
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:  // segment overrides
    case kOperandSize:
    case kAddressSize:
    case 0xF0:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
    }
}
bool is_segment_override(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65;
}

// One-byte opcodes followed by a ModR/M byte (386 instruction set).
bool has_modrm(uint8_t op) {
    if (op < 0x40) return (op & 0x07) < 4;  // ALU ops r/m forms
    if (op == 0x62 || op == 0x63 || op == 0x69 || op == 0x6B) return true;
    if (op >= 0x80 && op <= 0x8F) return true;
    if (op == 0xC0 || op == 0xC1 || (op >= 0xC4 && op <= 0xC7)) return true;
    if (op >= 0xD0 && op <= 0xD3) return true;
    if (op >= 0xD8 && op <= 0xDF) return true;
    return op == 0xF6 || op == 0xF7 || op == 0xFE || op == 0xFF;
}
// Two-byte opcodes (after 0Fh) followed by a ModR/M byte.
bool has_modrm_0f(uint8_t op) {
    if (op <= 0x03) return true;
    if (op >= 0x20 && op <= 0x23) return true;
    if (op >= 0x90 && op <= 0x9F) return true;  // SETcc
    switch (op) {
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAF:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xBA:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF:
    case 0xC0:
    case 0xC1: return true;
    default: return false;
    }
}

// First bytes worth a closer look: prefixes, 0Fh and the shifts by CL.
struct FirstByteTable {
    bool look[256] = {};
    constexpr FirstByteTable() {
        for (int b = 0; b < 256; ++b)
            look[b] = is_prefix(static_cast<uint8_t>(b)) || b == kTwoByte || b == kShiftByClByte || b == kShiftByCl ||
                      b == kPushf || b == kPopf || b == kIret;
    }
};
constexpr FirstByteTable kFirstBytes;

constexpr uint8_t kModMask = 0xC0, kModDisp8 = 0x40, kModRegister = 0xC0;
constexpr uint8_t kRmMask = 0x07, kRmEbp = 0x05, kRmEcx = 0x01;
constexpr uint8_t kRegMask = 0x38, kRegSar = 0x38;  // group 2's operation in ModR/M bits 3-5
constexpr uint8_t kCountMask = 31;                  // the 386 masks shift counts to 5 bits

}  // namespace

Cpu::Cpu(CpuHooks hooks) : hooks_(hooks), ram_(static_cast<uint8_t*>(std::calloc(kMemoryBytes, 1))) {
    if (!ram_) {
        std::fprintf(stderr, "x86: no memory for the CPU\n");
        std::abort();
    }
    for (uint32_t i = 0; i < kMemoryBytes / kPageBytes; ++i) pages_[i] = ram_ + i * kPageBytes;
    flat_ = ram_;
    // No access to the host's ports, whatever the program does.
    emu_ = x86emu_new(X86EMU_PERM_RWX, 0);
    emu_->_private = this;
    x86emu_set_memio_handler(emu_, memio);
    x86emu_set_intr_handler(emu_, on_interrupt);
    x86emu_set_code_handler(emu_, before_instruction);
    set_eflags(kFlagAlwaysSet);
}

Cpu::~Cpu() {
    x86emu_done(emu_);
    std::free(ram_);
}

namespace {
// splitmix64's finaliser: a well-mixed 64-bit hash of a 64-bit key.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}
}  // namespace

void Cpu::note_change(uint32_t address, const uint8_t* old, const uint8_t* now, unsigned bytes) {
    ++memory_changes_;
    for (unsigned i = 0; i < bytes; ++i) {
        if (old[i] == now[i]) continue;
        const uint64_t before = uint64_t{address + i} << 8 | old[i], after = uint64_t{address + i} << 8 | now[i];
        fingerprint_.a ^= mix(before) ^ mix(after);
        fingerprint_.b ^= mix(before ^ 0xA5A5A5A5A5A5A5A5u << 28) ^ mix(after ^ 0xA5A5A5A5A5A5A5A5u << 28);
    }
}

void Cpu::map(uint32_t address, uint8_t* host, uint32_t bytes) {
    for (uint32_t off = 0; off < bytes; off += kPageBytes)
        pages_[(address + off) / kPageBytes % (kMemoryBytes / kPageBytes)] = host ? host + off : nullptr;
    flat_ = pages_[0];
    for (uint32_t i = 0; i < kMemoryBytes / kPageBytes && flat_; ++i)
        if (pages_[i] != flat_ + i * kPageBytes) flat_ = nullptr;
}

uint32_t Cpu::reg(Reg r) const { return general(emu_->x86, r).I32_reg.e_reg; }
void Cpu::set_reg(Reg r, uint32_t value) { general(emu_->x86, r).I32_reg.e_reg = value; }
uint16_t Cpu::seg(Seg s) const { return emu_->x86.seg[kSegIndex[static_cast<int>(s)]].sel; }
void Cpu::set_seg(Seg s, uint16_t value) {
    x86emu_set_seg_register(emu_, emu_->x86.seg + kSegIndex[static_cast<int>(s)], value);
}
uint32_t Cpu::eip() const { return emu_->x86.R_EIP; }
void Cpu::set_eip(uint32_t value) { emu_->x86.R_EIP = value; }
uint32_t Cpu::eflags() const { return emu_->x86.R_EFLG; }
void Cpu::set_eflags(uint32_t value) { emu_->x86.R_EFLG = value; }
uint64_t Cpu::instructions() const { return emu_->x86.R_TSC; }
void Cpu::skip_instructions(uint64_t n) { emu_->x86.R_TSC += n; }

uint16_t Cpu::read16(uint32_t address) const { return static_cast<uint16_t>(read8(address) | read8(address + 1) << 8); }
void Cpu::write8(uint32_t address, uint8_t value) {
    if (uint8_t* p = page(address)) p[address % kPageBytes] = value;
}
void Cpu::write16(uint32_t address, uint16_t value) {
    write8(address, static_cast<uint8_t>(value));
    write8(address + 1, static_cast<uint8_t>(value >> 8));
}
void Cpu::push16(uint16_t value) {
    const uint16_t sp = static_cast<uint16_t>(reg(Reg::esp) - 2);
    set_reg(Reg::esp, (reg(Reg::esp) & 0xFFFF0000u) | sp);
    write16(linear(Seg::ss, sp), value);
}
uint16_t Cpu::pop16() {
    const uint16_t sp = static_cast<uint16_t>(reg(Reg::esp));
    set_reg(Reg::esp, (reg(Reg::esp) & 0xFFFF0000u) | static_cast<uint16_t>(sp + 2));
    return read16(linear(Seg::ss, sp));
}

Stop Cpu::run(uint64_t count) {
    if (halted_) return Stop::halted;
    stopped_ = false;
    emu_->x86.mode &= ~static_cast<unsigned>(_MODE_HALTED);  // a stop() outside a run has nothing to end
    emu_->max_instr = instructions() + count;
    x86emu_run(emu_, X86EMU_RUN_MAX_INSTR);
    undo_mending();
    const bool halted = emu_->x86.mode & _MODE_HALTED;
    emu_->x86.mode &= ~static_cast<unsigned>(_MODE_HALTED);
    if (stopped_) return Stop::stopped;
    if (!halted) return Stop::limit;
    halted_ = true;
    return Stop::halted;
}

void Cpu::stop() {
    stopped_ = true;
    x86emu_stop(emu_);  // libx86emu ends the run as at a HLT
}

void Cpu::interrupt(uint8_t vector) {
    halted_ = false;
    sti_shadow_ = false;
    push16(static_cast<uint16_t>(eflags()));
    push16(seg(Seg::cs));
    push16(static_cast<uint16_t>(eip()));
    set_eflags(eflags() & ~static_cast<uint32_t>(kFlagInterrupt | kFlagTrap));
    set_eip(read16(pc::vector_offset_address(vector)));
    set_seg(Seg::cs, read16(pc::vector_segment_address(vector)));
}

unsigned Cpu::memio(x86emu_t* emu, uint32_t address, uint32_t* value, unsigned type) {
    Cpu& cpu = owner(emu);
    const unsigned bytes = access_bytes(type);
    const unsigned kind = type & ~0xFFu;
    if (kind == X86EMU_MEMIO_R || kind == X86EMU_MEMIO_X) {  // most accesses: reads and code fetches first
        address %= kMemoryBytes;
        if (cpu.flat_ && address <= kMemoryBytes - 4) {
            // One load for every size, without a branch on it.
            static constexpr uint32_t kMask[4] = {0xFFu, 0xFFFFu, 0xFFFFFFFFu, 0xFFu};
            uint32_t v;
            std::memcpy(&v, cpu.flat_ + address, 4);
            *value = v & kMask[type & 3];
        } else if (const uint8_t* p = cpu.whole(address, bytes)) {
            if (bytes == 1) {
                *value = *p;
            } else if (bytes == 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                *value = v;
            } else {
                std::memcpy(value, p, 4);
            }
        } else {
            uint32_t v = 0;
            for (unsigned i = 0; i < bytes; ++i) v |= uint32_t{cpu.read8(address + i)} << (8 * i);
            *value = v;
        }
        return 0;
    }
    switch (kind) {
    case X86EMU_MEMIO_I:
        *value = cpu.hooks_.port_in ? cpu.hooks_.port_in(cpu.hooks_.context, static_cast<uint16_t>(address), bytes)
                                    : 0xFFFFFFFFu >> (32 - 8 * bytes);
        return 0;
    case X86EMU_MEMIO_O:
        if (cpu.hooks_.port_out) cpu.hooks_.port_out(cpu.hooks_.context, static_cast<uint16_t>(address), *value, bytes);
        return 0;
    case X86EMU_MEMIO_W: cpu.write_memory(address, value, bytes); return 0;
    default: return 0;
    }
}

// Out of memio's way: reads are most of its calls.
__attribute__((noinline)) void Cpu::write_memory(uint32_t address, const uint32_t* value, unsigned bytes) {
    address %= kMemoryBytes;
    uint8_t now[4];
    std::memcpy(now, value, 4);  // little-endian, as the x86 stores it
    if (uint8_t* p = whole(address, bytes)) {
        // Fixed sizes: the compiler makes each one move.
        const bool track = hooks_.track_memory;
        if (bytes == 1) {
            if (track && *p != now[0]) note_change(address, p, now, 1);
            *p = now[0];
        } else if (bytes == 2) {
            if (track && std::memcmp(p, now, 2) != 0) note_change(address, p, now, 2);
            std::memcpy(p, now, 2);
        } else {
            if (track && std::memcmp(p, now, 4) != 0) note_change(address, p, now, 4);
            std::memcpy(p, now, 4);
        }
    } else {
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t a = (address + i) % kMemoryBytes;
            uint8_t* q = page(a);
            if (!q || q[a % kPageBytes] == now[i]) continue;
            if (hooks_.track_memory) note_change(a, q + a % kPageBytes, now + i, 1);
            q[a % kPageBytes] = now[i];
        }
    }
}

// Every interrupt and exception passes here first; returning 0 lets
// libx86emu take it through the vector table.
int Cpu::on_interrupt(x86emu_t* emu, uint8_t number, unsigned type) {
    Cpu& cpu = owner(emu);
    if (number != pc::kInvalidOpcodeVector || (type & 0xFF) != INTR_TYPE_FAULT || !cpu.hooks_.trap) return 0;
    const uint32_t start = cpu.linear(Seg::cs, emu->x86.saved_eip);
    if (cpu.read8(start) != kTrapOpcode[0] || cpu.read8(start + 1) != kTrapOpcode[1]) return 0;
    const uint16_t trap = cpu.read16(start + 2);
    cpu.set_seg(Seg::cs, emu->x86.saved_cs);
    cpu.set_eip(emu->x86.saved_eip + kTrapBytes);
    if (cpu.hooks_.trap(cpu.hooks_.context, cpu, trap) == TrapResult::repeat) cpu.set_eip(emu->x86.saved_eip);
    return 1;
}

int Cpu::before_instruction(x86emu_t* emu) {
    Cpu& cpu = owner(emu);
    if (cpu.mending_) cpu.undo_mending();
    // Real mode: CS's base is its selector x 16, as linear() has it.
    const uint32_t at = (emu->x86.R_CS_BASE + emu->x86.R_EIP) % kMemoryBytes;
    const uint8_t first = cpu.flat_ ? cpu.flat_[at] : cpu.read8(at);
    cpu.sti_shadow_ = first == kSti && !cpu.interrupts_enabled();
    if (!kFirstBytes.look[first]) return 0;
    // An operand-size prefix before an opcode that needs nothing, the commonest
    // case in g++ -m16 code, is told here without decoding.
    if (first == kOperandSize && !kFirstBytes.look[cpu.read8((at + 1) % kMemoryBytes)]) return 0;
    cpu.mend_instruction();
    return 0;
}

void Cpu::mend_instruction() {
    x86emu_regs_t& x = emu_->x86;
    uint32_t at = linear(Seg::cs, x.R_EIP);
    bool address32 = false, operand32 = false, override = false;
    uint8_t op = read8(at);
    for (int n = 0; is_prefix(op) && n < 15; ++n) {
        if (op == kAddressSize) address32 = true;
        if (op == kOperandSize) operand32 = true;
        if (is_segment_override(op)) override = true;
        op = read8(++at);
    }
    if (op == kPushf || op == kPopf || op == kIret) {
        flags_mended_ = op == kPushf ? FlagsMending::pushed : FlagsMending::popped;
        mending_ = true;
        return;
    }
    bool shift_by_cl = op == kShiftByClByte || op == kShiftByCl;
    // Without 32-bit addressing only a shift by CL is left to mend (most
    // prefixed instructions are operand-size ones: g++ -m16 code is full of them).
    if (!address32 && !shift_by_cl && op != kTwoByte) return;
    bool modrm_follows = has_modrm(op);
    if (op == kTwoByte) {
        const uint8_t op2 = read8(++at);
        modrm_follows = has_modrm_0f(op2);
        shift_by_cl = op2 == kShldByCl || op2 == kShrdByCl;
    }
    if (!modrm_follows) return;
    const uint8_t modrm = read8(at + 1);
    const bool writes_ecx = (modrm & kModMask) == kModRegister && (modrm & kRmMask) == kRmEcx;
    if (shift_by_cl && !writes_ecx) {
        uint8_t count = x.R_CL & kCountMask;
        const unsigned width = op == kShiftByClByte ? 8 : operand32 ? 32 : 16;
        if (op != kTwoByte && (modrm & kRegMask) == kRegSar && count >= width) count = static_cast<uint8_t>(width - 1);
        if (count != x.R_CL) {
            count_masked_ = mending_ = true;
            saved_cl_ = x.R_CL;
            x.R_CL = count;
        }
    }
    if (address32 && !override && (modrm & kModMask) == kModDisp8 && (modrm & kRmMask) == kRmEbp) {
        ds_as_ss_ = mending_ = true;
        x.R_DS_BASE = x.R_SS_BASE;
    }
}

void Cpu::undo_mending() {
    mending_ = false;
    x86emu_regs_t& x = emu_->x86;
    if (count_masked_) {
        x.R_CL = saved_cl_;
        count_masked_ = false;
    }
    if (ds_as_ss_) {
        x.R_DS_BASE = uint32_t{x.R_DS} * 16;
        ds_as_ss_ = false;
    }
    if (flags_mended_ == FlagsMending::pushed) {
        // Real mode's stack is SS:SP; the low word is what a PUSHF or o32 PUSHF left at SP.
        const uint32_t at = linear(Seg::ss, x.R_ESP & 0xFFFF);
        write16(at, static_cast<uint16_t>((read16(at) & ~kFlagsIoplAndNt) | (x.R_EFLG & kFlagsIoplAndNt)));
    } else if (flags_mended_ == FlagsMending::popped) {
        x.R_EFLG = (x.R_EFLG & ~kFlagsAlwaysClear) | kFlagAlwaysSet;
    }
    flags_mended_ = FlagsMending::none;
}

}  // namespace x86
