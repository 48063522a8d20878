// The emulated PC's core: one virtual clock, the I/O port bus, timed events,
// hardware interrupt requests and the interrupt vector table.
//
// The program (the DOS code in viewer/ or a test program) runs natively on the
// host CPU. Its port accesses and waits are the only places where virtual time
// passes, so interrupts are taken there, between two accesses, as a real CPU
// takes them between instructions. Devices never read a wall clock: they are
// handed the virtual time (Machine::now()) and schedule their own events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc_interrupts.h"
#include "pc_io.h"

namespace pc {

using Nanoseconds = uint64_t;

constexpr Nanoseconds kNsPerMs = 1'000'000;
constexpr Nanoseconds kNsPerSecond = 1'000'000'000;

// One I/O cycle on the ISA bus: about 1 us with the wait states of an 8 MHz bus.
constexpr Nanoseconds kPortAccessNs = 1000;

// The ISA bus decodes 10 address lines.
constexpr uint16_t kPortMask = 0x3FF;

constexpr int kNotKnownAhead = -1;

struct PortHandlers {
    uint8_t (*in)(void* device, uint16_t port) = nullptr;               // nullptr: reads 0xFF
    void (*out)(void* device, uint16_t port, uint8_t value) = nullptr;  // nullptr: ignored
    void* device = nullptr;
    // The value an IN would read at `at` (now or later, with no access in
    // between), without reading: for ports whose reads change nothing that
    // a later read would see. nullptr, or kNotKnownAhead from it (a read
    // now would change something): not known ahead.
    int (*peek)(void* device, uint16_t port, Nanoseconds at) = nullptr;
};

// A built-in service behind an interrupt vector (a BIOS or DOS routine).
using InterruptService = void (*)(void* context, cpu_regs& regs);

// Hardware interrupt lines in use (IRQ n is irq_vector(n), pc_interrupts.h).
enum Irq : int { kIrqTimer = 0, kIrqKeyboard = 1 };

class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Nanoseconds now() const { return now_; }
    // The moment of the next timed event (all ones: none armed).
    Nanoseconds next_event() const { return next_event_; }
    // The next event that may change what the program sees (an unseen one
    // only records, as the sound rendered up to its moment does).
    Nanoseconds next_seen_event() const { return next_seen_event_; }

    // Time passes for the program. Events due on the way run at their own
    // moments (now() is their time while they run) and the interrupts they
    // raise are taken right after them; then time stands at the end, or
    // where the last interrupt handler left it: a handler's own time counts.
    void advance(Nanoseconds ns) {
        pass_time(ns, true);
        if (pending_irqs_ && !in_interrupt_) deliver_irqs();
    }

    // Port bus. Every access costs kPortAccessNs, spent before the device sees it.
    void map_ports(uint16_t first, uint16_t last, PortHandlers handlers);
    const PortHandlers& port_handlers(uint16_t port) const { return ports_[port & kPortMask]; }
    // An interrupt raised during the cycle is taken after it, at the end
    // of the IN or OUT instruction, as a CPU takes it.
    uint8_t in(uint16_t port) {
        const Nanoseconds target = now_ + kPortAccessNs;
        if ((port & kPortMask) == held_port_ && target < held_until_) [[likely]] {
            now_ = target;  // a held read: what the handler would answer, with nothing to do
            return held_value_;
        }
        held_port_ = kNoHeldPort;
        pass_time(kPortAccessNs, false);
        const PortHandlers& h = ports_[port & kPortMask];
        const uint8_t value = h.in ? h.in(h.device, port & kPortMask) : 0xFF;
        if (pending_irqs_ && !in_interrupt_) deliver_irqs();
        return value;
    }
    void out(uint16_t port, uint8_t value) {
        held_port_ = kNoHeldPort;
        pass_time(kPortAccessNs, false);
        const PortHandlers& h = ports_[port & kPortMask];
        if (h.out) h.out(h.device, port & kPortMask, value);
        if (pending_irqs_ && !in_interrupt_) deliver_irqs();
    }

    // From an IN handler: further reads of `port` answer `value` and change
    // nothing until `until` (a status that stays so until the raster moves
    // on). They then only pass time, until that moment, the next event, or
    // any other access or interrupt, which lets go of the hold.
    // (held_until_ is also before the next event, and no request is pending,
    // so that a held read checks one moment.)
    void hold_read(uint16_t port, uint8_t value, Nanoseconds until) {
        if (pending_irqs_) return;
        held_port_ = port & kPortMask;
        held_value_ = value;
        held_until_ = until < next_event_ ? until : next_event_;
    }

    // One IN of a program that polls `port` until ((value & mask) != 0) ==
    // set. Reads the hold answers with a value that does not end the loop
    // would only pass their time: that passes at once, up to the last of
    // them, and the IN after them is the first the hold does not answer.
    uint8_t in_polling(uint16_t port, uint8_t mask, bool set) {
        const Nanoseconds target = now_ + kPortAccessNs;
        if ((port & kPortMask) == held_port_ && target < held_until_ && target < next_event_ && !pending_irqs_ &&
            ((held_value_ & mask) != 0) == set) {
            now_ = target;  // a held read that ends the loop
            return held_value_;
        }
        return in_after_held_reads(port);
    }

    // Timed events: a device asks to be called at an absolute virtual time.
    // Each slot is one-shot; the callback may schedule again. A device keeps
    // its slot number to move or cancel it. kMaxEvents is the fixed capacity:
    // schedule() with all slots busy aborts the emulator (a programming error).
    static constexpr int kMaxEvents = 16;
    using EventCallback = void (*)(void* context, Nanoseconds when);
    // An unseen event changes nothing the program can see (it only records);
    // a program's polling may be played on past it (next_seen_event()).
    int add_event(EventCallback callback, void* context, bool unseen = false);  // a slot, not yet armed
    void arm_event(int slot, Nanoseconds when);
    void cancel_event(int slot);

    // Interrupt requests from devices; taken by the program at its next access
    // or wait, never while an interrupt handler runs (the CPU's IF is clear).
    // With an IRQ sink (an interrupt controller in front of an emulated CPU)
    // every request goes to it instead.
    void raise_irq(int irq) {
        if (irq_sink_)
            irq_sink_(irq_sink_context_, irq);
        else {
            pending_irqs_ |= 1u << irq;
            held_port_ = kNoHeldPort;
        }
    }
    using IrqSink = void (*)(void* context, int irq);
    void set_irq_sink(IrqSink sink, void* context) {
        irq_sink_ = sink;
        irq_sink_context_ = context;
    }
    bool in_interrupt() const { return in_interrupt_; }

    // The interrupt vector table. A vector holds either a handler of the
    // program (set through DOS INT 21h 25h) or nothing, in which case the
    // built-in service registered for it runs.
    void set_service(uint8_t vector, InterruptService service, void* context);
    bool has_service(uint8_t vector) const { return services_[vector].run != nullptr; }
    interrupt_handler vector(uint8_t number) const { return vectors_[number]; }
    void set_vector(uint8_t number, interrupt_handler handler) { vectors_[number] = handler; }
    // INT number: the program's handler if it hooked the vector, else the service.
    void interrupt(uint8_t number, cpu_regs& regs);
    // The same as a hardware interrupt would run it: with IF clear.
    void interrupt_from_hardware(uint8_t number);

    // Colour text memory, owned by the video adapter that attaches it.
    void attach_text_memory(uint8_t* memory) { text_memory_ = memory; }
    uint8_t* text_memory() const { return text_memory_; }
    // The BIOS data area (segment 40h, 256 bytes) in the memory of an
    // emulated CPU that attaches it; the BIOS services keep their counts
    // there for programs that read it. Native programs have none.
    void attach_bios_data(uint8_t* area) { bios_data_ = area; }
    uint8_t* bios_data() const { return bios_data_; }

    // Asks the program to end (window closed, time limit reached): the next
    // port access or wait ends the program with exit_code.
    void request_exit(int exit_code);
    bool exit_requested() const { return exit_requested_; }
    int exit_code() const { return exit_code_; }

private:
    void pass_time(Nanoseconds ns, bool take_irqs) {
        const Nanoseconds target = now_ + ns;
        if (target >= next_event_) run_events_until(target, take_irqs);
        if (target > now_) now_ = target;
    }
    [[gnu::noinline]] uint8_t in_after_held_reads(uint16_t port);  // keeps in_polling's held read small
    void run_events_until(Nanoseconds target, bool take_irqs);
    void deliver_irqs();
    void recompute_next_event();

    struct Event {
        EventCallback callback = nullptr;
        void* context = nullptr;
        Nanoseconds when = 0;
        bool unseen = false;
        bool armed = false;
    };
    struct Service {
        InterruptService run = nullptr;
        void* context = nullptr;
    };

    static constexpr uint32_t kNoHeldPort = ~uint32_t{0};

    Nanoseconds now_ = 0;
    uint32_t held_port_ = kNoHeldPort;
    uint8_t held_value_ = 0;
    Nanoseconds held_until_ = 0;
    Nanoseconds next_event_ = ~Nanoseconds{0};
    Nanoseconds next_seen_event_ = ~Nanoseconds{0};
    uint32_t pending_irqs_ = 0;
    IrqSink irq_sink_ = nullptr;
    void* irq_sink_context_ = nullptr;
    bool in_interrupt_ = false;
    bool exit_requested_ = false;
    int exit_code_ = 0;
    uint8_t* text_memory_ = nullptr;
    uint8_t* bios_data_ = nullptr;
    PortHandlers ports_[kPortMask + 1];
    Event events_[kMaxEvents];
    int event_count_ = 0;
    interrupt_handler vectors_[256] = {};
    Service services_[256];
};

// The machine a native program's port accesses, interrupts and waits go to
// (viewer/pc_io.h compiled for this PC; a DOS program on the x86 CPU has its
// own, cpu/dos_cpu.h). One program runs on one machine at a time.
void bind_machine(Machine* machine);
Machine* bound_machine();

// Runs a DOS program's entry on the machine and returns its exit code. A
// program ended by request_exit() returns that code.
int run_program(Machine& machine, int (*entry)(int, char**), int argc, char** argv);

}  // namespace pc
