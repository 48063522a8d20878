#include "core/machine.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

Machine::Machine() = default;

void Machine::map_ports(uint16_t first, uint16_t last, PortHandlers handlers) {
    for (unsigned port = first & kPortMask; port <= (last & kPortMask); ++port) ports_[port] = handlers;
}

int Machine::add_event(EventCallback callback, void* context, bool unseen) {
    if (event_count_ == kMaxEvents) {
        std::fprintf(stderr, "pc: more than %d timed events\n", kMaxEvents);
        std::abort();
    }
    events_[event_count_] = Event{callback, context, 0, unseen, false};
    return event_count_++;
}

void Machine::arm_event(int slot, Nanoseconds when) {
    events_[slot].when = when;
    events_[slot].armed = true;
    if (when < next_event_) next_event_ = when;
    if (when < held_until_) held_until_ = when;
    if (!events_[slot].unseen && when < next_seen_event_) next_seen_event_ = when;
}

void Machine::cancel_event(int slot) {
    events_[slot].armed = false;
    recompute_next_event();
}

void Machine::recompute_next_event() {
    next_event_ = next_seen_event_ = ~Nanoseconds{0};
    for (int i = 0; i < event_count_; ++i) {
        if (!events_[i].armed) continue;
        if (events_[i].when < next_event_) next_event_ = events_[i].when;
        if (!events_[i].unseen && events_[i].when < next_seen_event_) next_seen_event_ = events_[i].when;
    }
}

// Runs every event due up to target in time order; each sees now() at its
// own moment; with take_irqs the interrupts it raises are taken right after it.
void Machine::run_events_until(Nanoseconds target, bool take_irqs) {
    held_port_ = kNoHeldPort;
    while (next_event_ <= target) {
        int due = -1;
        for (int i = 0; i < event_count_; ++i)
            if (events_[i].armed && (due < 0 || events_[i].when < events_[due].when)) due = i;
        if (due < 0) break;
        Event& e = events_[due];
        if (e.when > now_) now_ = e.when;
        e.armed = false;
        recompute_next_event();
        e.callback(e.context, e.when);
        if (take_irqs && pending_irqs_ && !in_interrupt_) deliver_irqs();
    }
}

// Every read held from here on does not end the poll (in_polling).
uint8_t Machine::in_after_held_reads(uint16_t port) {
    if ((port & kPortMask) == held_port_ && !pending_irqs_) {
        const Nanoseconds limit = held_until_ < next_event_ ? held_until_ : next_event_;
        if (now_ + kPortAccessNs < limit) now_ += (limit - 1 - now_) / kPortAccessNs * kPortAccessNs;
    }
    return in(port);
}

void Machine::deliver_irqs() {
    while (pending_irqs_) {
        int irq = 0;
        while (!(pending_irqs_ & (1u << irq))) ++irq;  // lowest line first, as the 8259 ranks them
        pending_irqs_ &= ~(1u << irq);
        interrupt_from_hardware(irq_vector(irq));
    }
}

void Machine::set_service(uint8_t vector, InterruptService service, void* context) {
    services_[vector] = Service{service, context};
}

void Machine::interrupt(uint8_t number, cpu_regs& regs) {
    held_port_ = kNoHeldPort;
    if (vectors_[number]) {
        vectors_[number]();
        return;
    }
    const Service& s = services_[number];
    if (s.run) s.run(s.context, regs);
}

void Machine::interrupt_from_hardware(uint8_t number) {
    held_port_ = kNoHeldPort;
    const bool was = in_interrupt_;
    in_interrupt_ = true;
    cpu_regs regs{};
    interrupt(number, regs);
    in_interrupt_ = was;
}

// Set by every machine's request_exit, cleared when a program starts on a
// machine not asked to end: the native program's first test at each access.
// No pointer holds its address, so the compiler knows the program's text
// writes leave it alone and need not read the machine again after each.
namespace {
bool an_exit_requested = false;
}  // namespace

void Machine::request_exit(int exit_code) {
    an_exit_requested = true;
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = exit_code;
}

// ---- the native program's view of the machine (viewer/pc_io.h) ----

namespace {
Machine* bound_program_machine = nullptr;
std::jmp_buf* program_exit = nullptr;

// A program asked to end leaves from its next access, like a reset would.
// Nothing between here and run_program has a destructor to run.
inline Machine& program_machine() {
    if (an_exit_requested && bound_program_machine->exit_requested() && program_exit &&
        !bound_program_machine->in_interrupt())
        std::longjmp(*program_exit, 1);
    return *bound_program_machine;
}

// The held reads on the way change nothing, the request to end included:
// the IN after them is the next that can find it.
inline uint8_t in_until(uint16_t port, uint8_t mask, bool set) {
    uint8_t value = program_machine().in_polling(port, mask, set);
    while (((value & mask) != 0) != set) value = program_machine().in_polling(port, mask, set);
    return value;
}
}  // namespace

void bind_machine(Machine* machine) { bound_program_machine = machine; }
Machine* bound_machine() { return bound_program_machine; }

int run_program(Machine& machine, int (*entry)(int, char**), int argc, char** argv) {
    Machine* previous = bound_program_machine;
    std::jmp_buf* previous_exit = program_exit;
    std::jmp_buf exit_point;
    bind_machine(&machine);
    program_exit = &exit_point;
    an_exit_requested = machine.exit_requested();
    volatile int code = 0;
    if (setjmp(exit_point) == 0)
        code = entry(argc, argv);
    else
        code = machine.exit_code();
    program_exit = previous_exit;
    bind_machine(previous);
    an_exit_requested = true;  // the program this one ran inside may have been asked meanwhile
    return code;
}

}  // namespace pc

uint8_t inportb(uint16_t port) { return pc::program_machine().in(port); }
uint8_t inportb_until_set(uint16_t port, uint8_t mask) { return pc::in_until(port, mask, true); }
uint8_t inportb_until_clear(uint16_t port, uint8_t mask) { return pc::in_until(port, mask, false); }
void outportb(uint16_t port, uint8_t value) { pc::program_machine().out(port, value); }
void outport(uint16_t port, uint16_t value) {
    // One 16-bit cycle on an 8-bit device is two byte cycles: low byte first.
    pc::Machine& m = pc::program_machine();
    m.out(port, static_cast<uint8_t>(value & 0xFF));
    m.out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
void int86(uint8_t number, cpu_regs* regs) { pc::program_machine().interrupt(number, *regs); }
void text_write(uint16_t offset, uint8_t value) {
    if (offset < TEXT_MEMORY_BYTES) pc::program_machine().text_memory()[offset] = value;
}
void text_write_block(uint16_t offset, const uint8_t* bytes, uint16_t count) {
    // The activity bar writes 18 two-byte cells a pass: a cell is one copy.
    uint8_t* text = pc::program_machine().text_memory();
    constexpr uint16_t kCellBytes = 2;
    if (count == kCellBytes && offset <= TEXT_MEMORY_BYTES - kCellBytes) {
        std::memcpy(text + offset, bytes, kCellBytes);
        return;
    }
    const size_t room = offset < TEXT_MEMORY_BYTES ? TEXT_MEMORY_BYTES - offset : 0;
    const size_t n = count < room ? count : room;
    for (size_t i = 0; i < n; ++i) text[offset + i] = bytes[i];
}
void delay(uint16_t ms) {
    // Ends ms after it began, however long the interrupt handlers on the way
    // ran (as the BIOS's INT 15h wait does); taken a millisecond at a time,
    // so a program ended meanwhile leaves soon.
    const pc::Nanoseconds end = pc::program_machine().now() + ms * pc::kNsPerMs;
    for (pc::Nanoseconds now = pc::program_machine().now(); now < end; now = pc::program_machine().now())
        pc::program_machine().advance(end - now < pc::kNsPerMs ? end - now : pc::kNsPerMs);
}
