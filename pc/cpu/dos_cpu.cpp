#include "cpu/dos_cpu.h"

#include <cstdio>

#include "bios/bios_keyboard.h"
#include "core/timer_tick.h"
#include "dos/dos.h"
#include "pc_bytes.h"
#include "pc_interrupts.h"

namespace pc {

namespace {

using x86::Reg;
using x86::Seg;
using x86::TrapResult;

constexpr uint8_t kLastIrqVector = irq_vector(kIrqLines - 1);
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kSystemVector = 0x15;
constexpr uint8_t kTerminateVector = 0x20;
constexpr uint8_t kVideoPalette = 0x10, kVideoFont = 0x11;  // INT 10h AH: far pointer in ES:DX / ES:BP
constexpr uint8_t kSystemWait = 0x86;                       // INT 15h AH: wait CX:DX microseconds
constexpr uint8_t kSystemUnsupported = 0x86;                // AH returned with CF for other functions
constexpr uint8_t kDosTerminate = 0x00;

constexpr uint32_t kStubBytes = 16;  // ROM bytes for each vector's stub, at F000:(vector x 16)

// The stubs' instructions.
constexpr uint8_t kSti = 0xFB, kIret = 0xCF, kPushAx = 0x50, kPopAx = 0x58, kIntImm = 0xCD;
constexpr uint8_t kRetfImm[] = {0xCA, 0x02, 0x00};  // RETF 2: returns with the flags the service left
constexpr uint8_t kSendEoi[] = {0xB0, kPicEoi, 0xE6, kPicCommandPort};  // MOV AL,20h; OUT 20h,AL

// BIOS data area (segment 40h) as the video BIOS leaves mode 3 (IBM PC AT Technical Reference).
constexpr uint32_t kBdaEquipment = 0x410, kBdaVideoMode = 0x449, kBdaColumns = 0x44A, kBdaCrtcPort = 0x463,
                   kBdaLastRow = 0x484, kBdaCharHeight = 0x485;
constexpr uint32_t kBiosDataAddress = 0x400;     // segment 40h
constexpr uint16_t kEquipmentColour80 = 0x0020;  // bits 4-5: initial video mode 80x25 colour
constexpr uint16_t kCrtcColourPort = 0x3D4;

constexpr uint64_t kMaxSliceInstructions = 50'000;  // how long the CPU runs without looking at the machine
constexpr uint64_t kWatchSliceInstructions = 1;     // while an IRQ waits for IF: taken right after STI or IRET

constexpr uint32_t kCarryAndZero = kFlagCarry | kFlagZero;

// The INT 21h input functions that INT 21h 0Ch runs after emptying the buffer.
bool reads(uint8_t function) {
    return function == int21::kReadEcho || function == int21::kReadRaw || function == int21::kRead ||
           function == int21::kReadLine;
}

// Takes the low halves, as cpu_regs holds 16-bit registers. Segment registers are left out:
// far_pointer() resolves them for the functions that take an address.
cpu_regs registers_of(const x86::Cpu& cpu) {
    cpu_regs r{};
    r.ax = static_cast<uint16_t>(cpu.reg(Reg::eax));
    r.bx = static_cast<uint16_t>(cpu.reg(Reg::ebx));
    r.cx = static_cast<uint16_t>(cpu.reg(Reg::ecx));
    r.dx = static_cast<uint16_t>(cpu.reg(Reg::edx));
    r.si = static_cast<uint16_t>(cpu.reg(Reg::esi));
    r.di = static_cast<uint16_t>(cpu.reg(Reg::edi));
    r.bp = static_cast<uint16_t>(cpu.reg(Reg::ebp));
    r.flags = static_cast<uint16_t>(cpu.eflags());
    return r;
}

// The upper half stays, since real-mode code on a 386 may keep data there: 12345678h with the
// value 0009h becomes 12340009h.
void set_low_word(x86::Cpu& cpu, Reg reg, uint16_t value) { cpu.set_reg(reg, (cpu.reg(reg) & 0xFFFF0000u) | value); }

void store_registers(x86::Cpu& cpu, const cpu_regs& r) {
    set_low_word(cpu, Reg::eax, r.ax);
    set_low_word(cpu, Reg::ebx, r.bx);
    set_low_word(cpu, Reg::ecx, r.cx);
    set_low_word(cpu, Reg::edx, r.dx);
    set_low_word(cpu, Reg::esi, r.si);
    set_low_word(cpu, Reg::edi, r.di);
    set_low_word(cpu, Reg::ebp, r.bp);
    // Carry and zero are the flags in which services answer here. The others, IF among them, keep
    // the CPU's state whatever r.flags holds.
    cpu.set_eflags((cpu.eflags() & ~kCarryAndZero) | (r.flags & kCarryAndZero));
}

// The far pointer a service takes, as a host pointer into the CPU's memory.
void* far_pointer(x86::Cpu& cpu, uint8_t vector, const cpu_regs& r) {
    const uint8_t function = high_byte(r.ax);
    if (vector == kVideoVector && function == kVideoPalette) return cpu.memory() + cpu.linear(Seg::es, r.dx);
    if (vector == kVideoVector && function == kVideoFont) return cpu.memory() + cpu.linear(Seg::es, r.bp);
    if (vector == kDosVector && (function == int21::kWriteString || function == int21::kReadLine))
        return cpu.memory() + cpu.linear(Seg::ds, r.dx);
    return nullptr;
}

class Rom {
public:
    Rom(x86::Cpu& cpu, uint8_t vector) : cpu_(cpu), at_(uint32_t{kRomSegment} * 16 + vector * kStubBytes) {
        cpu.write16(vector_offset_address(vector), static_cast<uint16_t>(vector * kStubBytes));
        cpu.write16(vector_segment_address(vector), kRomSegment);
    }
    Rom& byte(uint8_t b) {
        cpu_.write8(at_++, b);
        return *this;
    }
    template <size_t N>
    Rom& bytes(const uint8_t (&b)[N]) {
        for (uint8_t x : b) byte(x);
        return *this;
    }
    Rom& trap(uint8_t number) { return byte(x86::kTrapOpcode[0]).byte(x86::kTrapOpcode[1]).byte(number).byte(0); }
    Rom& eoi() { return byte(kPushAx).bytes(kSendEoi).byte(kPopAx); }

private:
    x86::Cpu& cpu_;
    uint32_t at_;
};

}  // namespace

// The text memory must be attached and the services registered before this runs, as both are
// looked up here. The pace must not be 0. Polling skips start on only if an instruction lasts
// whole nanoseconds: 5,000,000 a second gives 200 ns, while 3,000,000 gives 333.3 and leaves them
// off.
DosCpu::DosCpu(Machine& machine, uint64_t instructions_per_second)
    : machine_(machine),
      instructions_per_second_(instructions_per_second),
      cpu_(x86::CpuHooks{.context = this, .port_in = port_in, .port_out = port_out, .trap = trap}),
      pic_(machine),
      skip_polling_(kNsPerSecond % instructions_per_second == 0) {
    pic_.on_request(on_irq, this);
    cpu_.map(uint32_t{TEXT_SEGMENT} * 16, machine.text_memory(), TEXT_MEMORY_BYTES);
    machine.attach_bios_data(cpu_.memory() + kBiosDataAddress);
    install_rom();
    uint8_t* m = cpu_.memory();
    m[kBdaEquipment] = kEquipmentColour80;
    m[kBdaVideoMode] = 0x03;
    m[kBdaColumns] = 80;
    m[kBdaCrtcPort] = kCrtcColourPort & 0xFF;
    m[kBdaCrtcPort + 1] = kCrtcColourPort >> 8;
    m[kBdaLastRow] = 24;
    m[kBdaCharHeight] = 16;
    synced_instructions_ = cpu_.instructions();
}

// The data area lies in this CPU's memory, which goes away with the object, so the services must
// not keep writing to it.
DosCpu::~DosCpu() { machine_.attach_bios_data(nullptr); }

void DosCpu::install_rom() {
    for (int v = 0; v < 256; ++v) {
        const uint8_t vector = static_cast<uint8_t>(v);
        Rom rom(cpu_, vector);
        if (vector == kTimerIrqVector) {
            rom.trap(vector).byte(kIntImm).byte(kUserTickVector).eoi().byte(kIret);
        } else if (vector == kKeyboardIrqVector) {
            rom.byte(kPushAx).trap(vector).bytes(kSendEoi).byte(kPopAx).byte(kIret);
        } else if (vector > kKeyboardIrqVector && vector <= kLastIrqVector) {
            rom.eoi().byte(kIret);
        } else if (vector == kDivideErrorVector || vector == kInvalidOpcodeVector) {
            rom.trap(vector).byte(kIret);
        } else if (machine_.has_service(vector) || vector == kSystemVector || vector == kTerminateVector) {
            rom.byte(kSti).trap(vector).bytes(kRetfImm);
        } else {
            rom.byte(kIret);
        }
    }
}

bool DosCpu::load(const uint8_t* file, size_t size, const std::string& path, const std::string& tail,
                  std::string& error) {
    DosStart start;
    if (!load_dos_program(file, size, path, tail, cpu_.memory(), start, error)) return false;
    cpu_.set_seg(Seg::cs, start.cs);
    cpu_.set_eip(start.ip);
    cpu_.set_seg(Seg::ss, start.ss);
    cpu_.set_reg(Reg::esp, start.sp);
    cpu_.set_seg(Seg::ds, start.psp);
    cpu_.set_seg(Seg::es, start.psp);
    cpu_.set_eflags(kFlagAlwaysSet | kFlagInterrupt);
    return true;
}

int DosCpu::run() {
    for (;;) {
        if (ended_) return exit_code_;
        if (machine_.exit_requested()) return machine_.exit_code();
        if (cpu_.can_take_interrupt() && pic_.has_request()) {
            // The handler will run between two reads of a polling loop, so the rounds seen so far
            // no longer tell what the next will do.
            polling_.forget();
            cpu_.interrupt(pic_.acknowledge());
        }
        const uint64_t slice = slice_length();
        slice_end_ = cpu_.instructions() + slice;
        const x86::Stop stop = cpu_.run(slice);
        sync_time();
        if (stop != x86::Stop::halted || ended_) continue;
        if (!cpu_.interrupts_enabled()) {
            // With IF clear no IRQ can wake the CPU, so the program could never go on.
            crash("HLT with interrupts disabled");
        } else if (!pic_.has_request()) {
            // Nothing runs until the next interrupt: time goes straight there.
            const Nanoseconds at = machine_.now(), due = machine_.next_event();
            // If the event is already due, 1 ns still passes, which is enough to make the machine
            // run it.
            machine_.advance(due > at ? due - at : 1);
        }
    }
}

// Instructions from now to the one at which the next event is due.
uint64_t DosCpu::slice_length() const {
    if (pic_.has_request()) return kWatchSliceInstructions;
    const Nanoseconds now = machine_.now(), next = machine_.next_event();
    if (next <= now) return 1;
    // The product needs 128 bits, since next is all ones when no event is armed. The division
    // rounds down, so one instruction is added to reach the event: 900 ns at 5,000,000 a second is
    // 4.5 instructions, giving 4 + 1 = 5, or 1000 ns.
    const uint64_t until_event =
        static_cast<uint64_t>(static_cast<unsigned __int128>(next - now) * instructions_per_second_ / kNsPerSecond);
    return until_event + 1 < kMaxSliceInstructions ? until_event + 1 : kMaxSliceInstructions;
}

// Time a port access or service took (or an event it armed) can bring the
// next event before the slice's end: the slice ends now and a new one is
// measured, so that where an interrupt comes depends only on the time.
void DosCpu::end_slice_if_late() {
    // A later end needs no action: the slice stops where it was planned and run() measures the
    // next.
    if (cpu_.instructions() + slice_length() < slice_end_) cpu_.stop();
}

void DosCpu::sync_time() {
    const uint64_t n = cpu_.instructions();
    auto ns_of = [this](uint64_t count) {
        return static_cast<Nanoseconds>(static_cast<unsigned __int128>(count) * kNsPerSecond /
                                        instructions_per_second_);
    };
    // Subtracting rounded totals, rather than rounding each difference, keeps the error from
    // growing. At 3,000,000 instructions a second, three single steps give 333, 333 and 334 ns,
    // exactly 1000 together.
    const Nanoseconds elapsed = ns_of(n) - ns_of(synced_instructions_);
    synced_instructions_ = n;
    if (elapsed) machine_.advance(elapsed);
}

void DosCpu::on_irq(void* self) {
    auto& d = *static_cast<DosCpu*>(self);
    // With IF clear the slice runs on, as the interrupt could not be taken yet; run() looks at the
    // request again after it.
    if (d.cpu_.interrupts_enabled() && d.pic_.has_request()) d.cpu_.stop();
}

uint32_t DosCpu::port_in(void* self, uint16_t port, unsigned bytes) {
    auto& d = *static_cast<DosCpu*>(self);
    d.sync_time();
    if (bytes == 1 && d.skip_polling_) return d.poll(port);
    d.polling_.forget();
    uint32_t value = 0;
    // A wide IN is byte cycles on consecutive ports, low byte first, and each pays the cost of a
    // port access.
    for (unsigned i = 0; i < bytes; ++i) value |= uint32_t{d.machine_.in(static_cast<uint16_t>(port + i))} << (8 * i);
    if (d.machine_.exit_requested()) d.cpu_.stop();
    d.end_slice_if_late();
    return value;
}

// A byte IN, with the rounds of a polling loop around it skipped.
uint8_t DosCpu::poll(uint16_t port) {
    uint8_t value = machine_.in(port);
    if (machine_.exit_requested()) {
        cpu_.stop();
        return value;
    }
    polling_.seen(port, value, machine_.now());
    const PollingLoop::Skip skip =
        pic_.has_request() ? PollingLoop::Skip{} : polling_.skippable(machine_, machine_.next_seen_event());
    if (!skip.rounds) {
        end_slice_if_late();
        return value;
    }
    cpu_.skip_instructions(skip.instructions);
    skipped_instructions_ += skip.instructions;
    sync_time();
    machine_.advance(skip.read_at - kPortAccessNs - machine_.now());
    value = machine_.in(port);
    polling_.moved_to(value, machine_.now());
    if (machine_.exit_requested()) cpu_.stop();
    end_slice_if_late();
    return value;
}

void DosCpu::port_out(void* self, uint16_t port, uint32_t value, unsigned bytes) {
    auto& d = *static_cast<DosCpu*>(self);
    d.polling_.forget();
    d.sync_time();
    // A wide OUT to 8-bit devices is byte cycles, low byte first.
    for (unsigned i = 0; i < bytes; ++i)
        d.machine_.out(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    if (d.machine_.exit_requested()) d.cpu_.stop();
    d.end_slice_if_late();
}

// Only marks the end and stops the CPU, so callers must still return; run() sees ended_ on its
// next pass.
void DosCpu::end(int code) {
    ended_ = true;
    exit_code_ = code;
    cpu_.stop();
}

void DosCpu::crash(const char* what) {
    const uint32_t sp = cpu_.linear(Seg::ss, cpu_.reg(Reg::esp) & 0xFFFF);
    char at[16];
    std::snprintf(at, sizeof at, "%04X:%04X", cpu_.read16(sp + 2), cpu_.read16(sp));
    if (crash_report_) crash_report_(crash_report_context_, std::string("the program ran into ") + what + " at " + at);
    end(kCrashExitCode);
}

TrapResult DosCpu::trap(void* self, x86::Cpu& cpu, uint16_t number) {
    auto& d = *static_cast<DosCpu*>(self);
    const TrapResult result = d.serve_trap(cpu, number);
    // A service may have spent time or armed an event, so the slice is measured again after every
    // trap.
    d.end_slice_if_late();
    return result;
}

TrapResult DosCpu::serve_trap(x86::Cpu& cpu, uint16_t number) {
    sync_time();
    if (machine_.exit_requested()) {
        polling_.forget();
        cpu.stop();
        return TrapResult::resume;
    }
    const uint8_t vector = static_cast<uint8_t>(number);
    cpu_regs regs = registers_of(cpu);
    if (vector == kDosVector && high_byte(regs.ax) == int21::kFlushAndRead && !reads(low_byte(regs.ax)) &&
        low_byte(regs.ax) != int21::kDirectConsole) {
        // A key loop's flush: once the buffer is empty, a round of the loop
        // that makes it again is one the polling loop may skip.
        const Nanoseconds before = machine_.now();
        call_service(vector, regs);
        if (machine_.now() - before == kFlushOfNothingNs)
            polling_.seen_service(machine_.now());
        else
            polling_.forget();
        return TrapResult::resume;
    }
    polling_.forget();
    switch (vector) {
    case kDivideErrorVector: crash("a divide error"); return TrapResult::resume;
    case kInvalidOpcodeVector: crash("an invalid opcode"); return TrapResult::resume;
    case kTerminateVector: end(0); return TrapResult::resume;
    case kSystemVector: return wait_service(regs);
    case kDosVector: return dos_service(regs);
    case kKeyboardServiceVector:
        if (high_byte(regs.ax) == int16::kRead || high_byte(regs.ax) == int16::kReadExtended) {
            cpu_regs peek{};
            peek.ax =
                static_cast<uint16_t>((high_byte(regs.ax) == int16::kRead ? int16::kPeek : int16::kPeekExtended) << 8);
            machine_.interrupt(kKeyboardServiceVector, peek);
            if (peek.flags & kFlagZero) return TrapResult::repeat;
        }
        break;
    default: break;
    }
    call_service(vector, regs);
    return TrapResult::resume;
}

void DosCpu::call_service(uint8_t vector, cpu_regs& regs) {
    regs.far_ptr = far_pointer(cpu_, vector, regs);
    machine_.interrupt(vector, regs);
    store_registers(cpu_, regs);
}

bool DosCpu::input_ready() {
    cpu_regs status{};
    status.ax = static_cast<uint16_t>(int21::kInputStatus << 8);
    machine_.interrupt(kDosVector, status);
    return low_byte(status.ax) != 0;
}

// INT 21h: vectors live in the real vector table here; reads that would
// wait repeat their trap until a character is there.
TrapResult DosCpu::dos_service(cpu_regs& regs) {
    const uint8_t function = high_byte(regs.ax), al = low_byte(regs.ax);
    switch (function) {
    case kDosTerminate: end(0); return TrapResult::resume;
    case int21::kExit:
        machine_.advance(kServiceCallNs);
        end(al);
        return TrapResult::resume;
    case int21::kSetVector:
        machine_.advance(kServiceCallNs);
        cpu_.write16(vector_offset_address(al), regs.dx);
        cpu_.write16(vector_segment_address(al), cpu_.seg(Seg::ds));
        return TrapResult::resume;
    case int21::kGetVector:
        machine_.advance(kServiceCallNs);
        set_low_word(cpu_, Reg::ebx, cpu_.read16(vector_offset_address(al)));
        cpu_.set_seg(Seg::es, cpu_.read16(vector_segment_address(al)));
        return TrapResult::resume;
    case int21::kReadEcho:
    case int21::kReadRaw:
    case int21::kRead:
    case int21::kReadLine:
        if (!input_ready()) return TrapResult::repeat;
        break;
    case int21::kFlushAndRead:
        if (reads(al)) {
            cpu_regs flush{};
            flush.ax = static_cast<uint16_t>(int21::kFlushAndRead << 8);
            call_service(kDosVector, flush);
            set_low_word(cpu_, Reg::eax, static_cast<uint16_t>(al << 8 | al));  // the trap runs again as that read
            return TrapResult::repeat;
        }
        break;
    default: break;
    }
    call_service(kDosVector, regs);
    return TrapResult::resume;
}

// INT 15h 86h: waits CX:DX microseconds of virtual time, the trap repeated
// at every event on the way so that interrupts are taken.
TrapResult DosCpu::wait_service(cpu_regs& regs) {
    if (high_byte(regs.ax) != kSystemWait) {
        regs.ax = static_cast<uint16_t>(kSystemUnsupported << 8 | low_byte(regs.ax));
        regs.flags |= kFlagCarry;
        store_registers(cpu_, regs);
        return TrapResult::resume;
    }
    const Nanoseconds now = machine_.now();
    if (!waiting_) {
        waiting_ = true;
        wait_until_ = now + (Nanoseconds{regs.cx} << 16 | regs.dx) * 1000;
    }
    if (now >= wait_until_) {
        waiting_ = false;
        regs.flags = static_cast<uint16_t>(regs.flags & ~kFlagCarry);
        store_registers(cpu_, regs);
        return TrapResult::resume;
    }
    const Nanoseconds next = machine_.next_event();
    machine_.advance((next > now && next < wait_until_ ? next : wait_until_) - now);
    return TrapResult::repeat;
}

}  // namespace pc
