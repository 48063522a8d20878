// A DOS program run by the emulated x86 CPU (x86/cpu.h) on the machine:
// its ports, the text memory, the BIOS and DOS services and the timer tick
// are the same devices the native programs use.
//
// - Every vector that has a service points into a ROM at F000h, to a stub
//   that traps to the service (STI, trap, RETF 2), so a program that hooks
//   a vector and chains on reaches it. Waiting services (INT 16h 00h/10h,
//   INT 21h 01h/07h/08h, INT 15h 86h) repeat their trap until done, so
//   interrupts are taken while they wait.
// - IRQs go through the 8259 (pic.h): INT 08h's stub counts the tick,
//   calls INT 1Ch through the vector table, sends the EOI and IRETs; the
//   CPU takes an IRQ only with IF set.
// - Time: every instruction takes 1 / instructions_per_second of virtual
//   time, on top of which port accesses keep their cost (machine.h).
//   Rounds of a polling loop that change nothing but time are skipped
//   with the time they take (polling_loop.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/machine.h"
#include "cpu/dos_loader.h"
#include "cpu/pic.h"
#include "cpu/polling_loop.h"
#include "x86/cpu.h"

namespace pc {

// The pace of a 386DX at 25 MHz (about 4.4 clocks an instruction in
// real-mode compiled code): the kind of PC a VGA release viewer of the
// early nineties was made for.
constexpr uint64_t kDefaultInstructionsPerSecond = 5'000'000;

constexpr uint16_t kRomSegment = 0xF000;
constexpr int kCrashExitCode = 3;  // the program ran into a divide error, invalid opcode or HLT with IF clear

// Where a run tells of the program's crash ("the program ran into a divide
// error at 1234:0010"): the front end's messages, a test's record.
using CrashReport = void (*)(void* context, const std::string& message);

class DosCpu {
public:
    DosCpu(Machine& machine, uint64_t instructions_per_second);
    ~DosCpu();
    DosCpu(const DosCpu&) = delete;
    DosCpu& operator=(const DosCpu&) = delete;

    // See load_dos_program().
    bool load(const uint8_t* file, size_t size, const std::string& path, const std::string& tail, std::string& error);
    // Runs the loaded program until it ends or the machine asks it to;
    // returns its exit code (the machine's on a request).
    int run();
    // Who hears of a crash; no one until this is called.
    void on_crash(CrashReport report, void* context) {
        crash_report_ = report;
        crash_report_context_ = context;
    }

    x86::Cpu& cpu() { return cpu_; }
    // Skipping polling rounds is on wherever it is exact; off, every round
    // runs (to check that skipping changes nothing).
    void set_polling_skips(bool on) { skip_polling_ = on && kNsPerSecond % instructions_per_second_ == 0; }
    // Instructions counted in skipped rounds (part of cpu().instructions()).
    uint64_t skipped_instructions() const { return skipped_instructions_; }

private:
    static uint32_t port_in(void* self, uint16_t port, unsigned bytes);
    static void port_out(void* self, uint16_t port, uint32_t value, unsigned bytes);
    static x86::TrapResult trap(void* self, x86::Cpu& cpu, uint16_t number);
    static void on_irq(void* self);
    uint8_t poll(uint16_t port);
    x86::TrapResult serve_trap(x86::Cpu& cpu, uint16_t number);
    uint64_t slice_length() const;
    void end_slice_if_late();
    void install_rom();
    void sync_time();
    void end(int code);
    void crash(const char* what);
    x86::TrapResult dos_service(cpu_regs& regs);
    x86::TrapResult wait_service(cpu_regs& regs);
    void call_service(uint8_t vector, cpu_regs& regs);
    bool input_ready();

    Machine& machine_;
    uint64_t instructions_per_second_;
    x86::Cpu cpu_;
    Pic pic_;
    uint64_t slice_end_ = 0;            // the instruction count at which the running slice ends
    uint64_t synced_instructions_ = 0;  // instructions whose time has been given to the machine
    PollingLoop polling_{cpu_};
    bool skip_polling_;  // the pace gives each instruction whole nanoseconds: skips are exact
    uint64_t skipped_instructions_ = 0;
    bool ended_ = false;
    int exit_code_ = 0;
    bool waiting_ = false;  // INT 15h 86h in progress
    Nanoseconds wait_until_ = 0;
    CrashReport crash_report_ = nullptr;
    void* crash_report_context_ = nullptr;
};

}  // namespace pc
