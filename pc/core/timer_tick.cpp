/*
 * Keeps the time-of-day count on virtual time. A one-shot event raises the timer IRQ and arms
 * itself again; the service behind that IRQ advances the count, then runs the user tick vector.
 * INT 1Ah reads the count back.
 */
#include "core/timer_tick.h"

#include "pc_bytes.h"

namespace pc {

namespace {
constexpr uint8_t kReadClock = 0x00;  // INT 1Ah AH=00h: CX:DX ticks, AL midnight flag
}

TimerTick::TimerTick(Machine& machine) : machine_(machine), start_(machine.now()) {
    event_ = machine_.add_event(on_tick, this);
    machine_.arm_event(event_, start_ + tick_time(1));
    machine_.set_service(kTimerIrqVector, int08, this);
    machine_.set_service(kTimeServiceVector, int1a, this);
}

void TimerTick::on_tick(void* self, Nanoseconds) {
    auto& t = *static_cast<TimerTick*>(self);
    ++t.irqs_;
    t.machine_.raise_irq(kIrqTimer);
    // Timed from start_ by irqs_, not ticks_: ticks_ stands still while a program's own handler
    // replaces int08.
    t.machine_.arm_event(t.event_, t.start_ + tick_time(t.irqs_ + 1));
}

void TimerTick::int08(void* self, cpu_regs& regs) {
    auto& t = *static_cast<TimerTick*>(self);
    if (++t.ticks_ == kTicksPerDay) {
        t.ticks_ = 0;
        t.midnight_ = true;
    }
    t.store_in_bios_data();
    t.machine_.interrupt(kUserTickVector, regs);
}

void TimerTick::int1a(void* self, cpu_regs& regs) {
    auto& t = *static_cast<TimerTick*>(self);
    if (high_byte(regs.ax) != kReadClock) return;
    regs.cx = static_cast<uint16_t>(t.ticks_ >> 16);
    regs.dx = static_cast<uint16_t>(t.ticks_);
    regs.ax = t.midnight_ ? 1 : 0;
    // Reading uses up the midnight flag, so the next read gives 0 unless the count has wrapped
    // again.
    t.midnight_ = false;
    t.store_in_bios_data();
}

void TimerTick::store_in_bios_data() const {
    uint8_t* bda = machine_.bios_data();
    if (!bda) return;
    // Low byte first: 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i) bda[kBdaTimerCount + i] = static_cast<uint8_t>(ticks_ >> (8 * i));
    bda[kBdaTimerOverflow] = midnight_ ? 1 : 0;
}

}  // namespace pc
