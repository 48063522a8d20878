// The machine's clock around interrupt handlers: a handler's own port
// accesses take time as the program's do, an interrupt that falls due during
// an IN is taken after it, delay() ends when it was asked to, and a held read
// answers without its handler only while nothing else happens.
#include <gtest/gtest.h>

#include <vector>

#include "core/machine.h"
#include "core/timer_tick.h"
#include "dos/dos.h"

namespace pc {
namespace {

constexpr uint16_t kProbePort = 0x300;  // a free port of the prototype card range
constexpr int kHandlerAccesses = 400;   // 400 us of port cycles in each tick handler

// A device that notes when each access reaches it and who made it.
struct Access {
    Nanoseconds at;
    bool from_handler;
};
Machine* machine = nullptr;
std::vector<Access> accesses;
int handler_runs = 0;

uint8_t probe_in(void*, uint16_t) {
    accesses.push_back({machine->now(), machine->in_interrupt()});
    return 0;
}

void busy_tick() {
    ++handler_runs;
    for (int i = 0; i < kHandlerAccesses; ++i) inportb(kProbePort);
}

void hook_tick() {
    cpu_regs r{};
    r.ax = 0x251C;  // set vector 1Ch
    r.vector = busy_tick;
    int86(0x21, &r);
}

int polling_program(int, char**) {
    hook_tick();
    while (handler_runs < 3) inportb(kProbePort);
    return 0;
}

Nanoseconds delay_began = 0;
int waiting_program(int, char**) {
    hook_tick();
    delay_began = machine->now();
    delay(1000);
    return 0;
}

struct MachineClock : ::testing::Test {
    Machine m;
    TimerTick tick{m};
    Dos dos{m};
    MachineClock() {
        machine = &m;
        accesses.clear();
        handler_runs = 0;
        m.map_ports(kProbePort, kProbePort, PortHandlers{probe_in, nullptr, nullptr});
    }
};

TEST_F(MachineClock, AHandlersTimeCountsAndTheClockNeverRunsBack) {
    ASSERT_EQ(run_program(m, polling_program, 0, nullptr), 0);
    ASSERT_EQ(handler_runs, 3);
    for (size_t i = 1; i < accesses.size(); ++i) ASSERT_GE(accesses[i].at, accesses[i - 1].at) << i;
    // The program's read that crossed the tick's moment completes before
    // the interrupt is taken, as a CPU finishes the IN.
    size_t first = 0;
    while (!accesses[first].from_handler) ++first;
    ASSERT_GT(first, 0u);
    EXPECT_GE(accesses[first - 1].at, tick_time(1));
    EXPECT_LT(accesses[first - 1].at, tick_time(1) + kPortAccessNs);
    // The program goes on after the handler's 400 accesses.
    EXPECT_GE(accesses[first + kHandlerAccesses].at, accesses[first - 1].at + kHandlerAccesses * kPortAccessNs);
}

TEST_F(MachineClock, DelayEndsOnTimeHoweverLongTheHandlersRan) {
    ASSERT_EQ(run_program(m, waiting_program, 0, nullptr), 0);
    EXPECT_EQ(handler_runs, 18);
    EXPECT_EQ(accesses.size(), 18u * kHandlerAccesses);
    EXPECT_EQ(m.now(), delay_began + 1000 * kNsPerMs);
}

// A held read (a status that stays until a known moment) answers without
// its handler only while nothing else happens: each of these lets go of it.
constexpr uint16_t kHeldPort = 0x301;
constexpr Nanoseconds kHeldNs = 10 * kPortAccessNs;
int held_handler_runs = 0;

uint8_t holding_in(void* context, uint16_t port) {
    Machine& m = *static_cast<Machine*>(context);
    ++held_handler_runs;
    m.hold_read(port, static_cast<uint8_t>(held_handler_runs), m.now() + kHeldNs);
    return static_cast<uint8_t>(held_handler_runs);
}

void no_event(void*, Nanoseconds) {}
void no_service(void*, cpu_regs&) {}
cpu_regs no_registers{};

TEST(MachineHeldRead, RepeatedReadsOnlyPassTimeUntilAnythingElseHappens) {
    struct Case {
        const char* name;
        void (*between)(Machine& m, int event);
        int handler_runs;  // after the second read
        void (*before)(Machine& m, int event) = [](Machine&, int) {};
    };
    const Case cases[] = {
        {"nothing", [](Machine&, int) {}, 1},
        {"an OUT", [](Machine& m, int) { m.out(kProbePort, 0); }, 2},
        {"an IN of another port", [](Machine& m, int) { m.in(kProbePort); }, 2},
        {"an event due", [](Machine& m, int event) { m.arm_event(event, m.now() + kPortAccessNs / 2); }, 2},
        {"an event armed before the hold, due within it", [](Machine&, int) {}, 2,
         [](Machine& m, int event) { m.arm_event(event, m.now() + 3 * kPortAccessNs / 2); }},
        {"an interrupt", [](Machine& m, int) { m.interrupt(0x60, no_registers); }, 2},
        {"an interrupt request", [](Machine& m, int) { m.raise_irq(kIrqTimer); }, 2},
        {"the held moment reached", [](Machine& m, int) { m.advance(kHeldNs); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.map_ports(kHeldPort, kHeldPort, PortHandlers{holding_in, nullptr, &m});
        m.set_service(0x60, no_service, nullptr);
        const int event = m.add_event(no_event, nullptr);
        held_handler_runs = 0;
        c.before(m, event);
        ASSERT_EQ(m.in(kHeldPort), 1);
        c.between(m, event);
        const Nanoseconds before = m.now();
        EXPECT_EQ(m.in(kHeldPort), c.handler_runs);
        EXPECT_EQ(held_handler_runs, c.handler_runs);
        EXPECT_EQ(m.now(), before + kPortAccessNs);  // held or not, the read takes its cycle
    }
}

}  // namespace
}  // namespace pc
