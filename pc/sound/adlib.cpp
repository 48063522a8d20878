/*
 * Puts the AdLib's two ports on the machine, renders the chip into a sink and models the OPL2's
 * two timers. Sound is produced lazily: update() renders from frames_ to the present, driven by a
 * periodic event and by each data write. The timers have no events; Timer::refresh() works out
 * their flags when status or control is accessed.
 */
#include "sound/adlib.h"

#include <adplug/opl.h>

namespace pc {

namespace {
uint64_t frames_at(Nanoseconds t) {
    // The 128-bit product cannot overflow, and counting from time 0 keeps rounding errors from
    // adding up.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * kSoundRateHz / kNsPerSecond);
}
}  // namespace

Adlib::Adlib(Machine& machine, Copl& chip, int chip_channels)
    : machine_(machine), chip_(chip), chip_channels_(chip_channels) {
    timer1_.step_ns = opl::kTimer1StepNs;
    timer2_.step_ns = opl::kTimer2StepNs;
    frames_ = frames_at(machine_.now());
    update_event_ = machine_.add_event(on_update, this, true);  // it only renders what was played
    machine_.map_ports(kAdlibAddressPort, kAdlibDataPort, PortHandlers{in_port, out_port, this});
}

void Adlib::set_sink(SoundSink sink) {
    // Sound up to now still goes to the old sink.
    update();
    sink_ = sink;
    if (sink_.write)
        machine_.arm_event(update_event_, machine_.now() + kSoundUpdateNs);
    else
        machine_.cancel_event(update_event_);
}

void Adlib::update() {
    const uint64_t target = frames_at(machine_.now());
    if (!sink_.write) {
        // Without a sink time passes unrendered, so one attached later starts at the present
        // without a backlog.
        frames_ = target;
        return;
    }
    while (frames_ < target) {
        const int n = static_cast<int>(target - frames_ < kChunkFrames ? target - frames_ : kChunkFrames);
        chip_.update(chunk_, n);
        // Keeps the first channel: with two, sample i comes from 2i, never behind the slot being
        // written.
        if (chip_channels_ > 1)
            for (int i = 0; i < n; ++i) chunk_[i] = chunk_[i * chip_channels_];
        sink_.write(sink_.context, chunk_, static_cast<size_t>(n));
        frames_ += static_cast<uint64_t>(n);
    }
}

void Adlib::on_update(void* self, Nanoseconds when) {
    auto& a = *static_cast<Adlib*>(self);
    a.update();
    // Counts from when, not from now, so lateness does not add up.
    a.machine_.arm_event(a.update_event_, when + kSoundUpdateNs);
}

// A running timer overflows every (256 - preset) steps and reloads its
// preset; its flag shows whether an overflow came since the last reset.
void Adlib::Timer::refresh(Nanoseconds now) {
    if (!running || flag || now <= counted) return;
    if (masked) {  // overflows while masked leave no trace
        counted = now;
        return;
    }
    const Nanoseconds period = (opl::kTimerOverflow - preset) * step_ns;
    // With a period of 10 steps, since 0, counted 25 and now 37, the last overflow is at 30; it
    // lies after counted and sets the flag.
    const Nanoseconds last_overflow = since + (now - since) / period * period;
    if (last_overflow > counted) flag = true;
    counted = now;
}

uint8_t Adlib::status() {
    const Nanoseconds now = machine_.now();
    timer1_.refresh(now);
    timer2_.refresh(now);
    uint8_t s = opl::kStatusOpl2Bits;
    if (timer1_.flag) s |= opl::kStatusTimer1;
    if (timer2_.flag) s |= opl::kStatusTimer2;
    if (timer1_.flag || timer2_.flag) s |= opl::kStatusIrq;
    return s;
}

void Adlib::write_timer_control(uint8_t value) {
    const Nanoseconds now = machine_.now();
    timer1_.refresh(now);
    timer2_.refresh(now);
    if (value & opl::kControlIrqReset) {
        timer1_.flag = timer2_.flag = false;
        // Overflows before the reset must not raise the flags again.
        timer1_.counted = timer2_.counted = now;
        return;
    }
    timer1_.masked = value & opl::kControlMask1;
    timer2_.masked = value & opl::kControlMask2;
    const bool start[2] = {(value & opl::kControlStart1) != 0, (value & opl::kControlStart2) != 0};
    Timer* timers[2] = {&timer1_, &timer2_};
    for (int i = 0; i < 2; ++i) {
        Timer& t = *timers[i];
        // Only a stopped timer starts afresh; writing the start bit again leaves a running one's
        // phase alone.
        if (start[i] && !t.running) {
            t.since = now;
            t.counted = now;
        }
        t.running = start[i];
    }
}

uint8_t Adlib::in_port(void* self, uint16_t port) {
    auto& a = *static_cast<Adlib*>(self);
    return port == kAdlibAddressPort ? a.status() : 0xFF;  // the data port cannot be read
}

void Adlib::out_port(void* self, uint16_t port, uint8_t value) {
    auto& a = *static_cast<Adlib*>(self);
    if (port == kAdlibAddressPort) {
        a.address_ = value;
        return;
    }
    a.update();  // everything before this moment sounds with the old value
    switch (a.address_) {
    case opl::kTimer1:
        a.timer1_.refresh(a.machine_.now());
        a.timer1_.preset = value;
        break;
    case opl::kTimer2:
        a.timer2_.refresh(a.machine_.now());
        a.timer2_.preset = value;
        break;
    case opl::kTimerControl: a.write_timer_control(value); break;
    default: break;
    }
    // Reaches the chip with or without a sink, so its registers are current when one is attached.
    a.chip_.write(a.address_, value);
}

}  // namespace pc
