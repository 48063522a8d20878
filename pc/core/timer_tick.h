// The BIOS timer tick: channel 0 of the 8253/8254 timer, left by the BIOS in
// mode 3 with the largest divisor, raises IRQ 0 1193182/65536 times a second
// (about 18.2 Hz). INT 08h, the BIOS handler, counts the ticks since
// midnight (kept at 40:6Ch with the midnight flag at 40:70h when the
// machine has a BIOS data area) and calls INT 1Ch through the vector table,
// the hook programs use (the default INT 1Ch does nothing). INT 1Ah 00h
// reads the count and clears the flag.
#pragma once

#include <cstdint>

#include "core/machine.h"

namespace pc {

constexpr uint8_t kTimerIrqVector = irq_vector(kIrqTimer);
constexpr uint8_t kUserTickVector = 0x1C;
constexpr uint8_t kTimeServiceVector = 0x1A;

// The timer's input clock: 14.31818 MHz / 12 (IBM PC Technical Reference).
constexpr uint64_t kPitInputHz = 1'193'182;
// Divisor 0 of channel 0, which the BIOS programs: counts 65536.
constexpr uint64_t kBiosTickDivisor = 65'536;
// Ticks in 24 hours, after which the BIOS count restarts at 0 and it sets
// its midnight flag (0x1800B0, IBM PC AT BIOS).
constexpr uint32_t kTicksPerDay = 0x1800B0;
// Offsets in the BIOS data area (IBM PC AT Technical Reference, BIOS listing):
// the tick count, a dword, and the midnight flag, a byte.
constexpr uint16_t kBdaTimerCount = 0x6C;
constexpr uint16_t kBdaTimerOverflow = 0x70;

// The moment of tick n (ticks from 1 on) in virtual time: exact, no drift.
constexpr Nanoseconds tick_time(uint64_t n) {
    return static_cast<Nanoseconds>(static_cast<unsigned __int128>(n) * kBiosTickDivisor * kNsPerSecond / kPitInputHz);
}

class TimerTick {
public:
    explicit TimerTick(Machine& machine);  // starts the ticks, registers INT 08h and INT 1Ah
    TimerTick(const TimerTick&) = delete;
    TimerTick& operator=(const TimerTick&) = delete;

    uint32_t ticks() const { return ticks_; }  // the BIOS count since midnight (start)

private:
    static void on_tick(void* self, Nanoseconds when);
    static void int08(void* self, cpu_regs& regs);
    static void int1a(void* self, cpu_regs& regs);
    void store_in_bios_data() const;

    Machine& machine_;
    Nanoseconds start_ = 0;  // tick n comes at start_ + tick_time(n)
    int event_ = -1;
    uint64_t irqs_ = 0;  // IRQ 0 raised so far
    uint32_t ticks_ = 0;
    bool midnight_ = false;
};

}  // namespace pc
