// The machine's clock around interrupt handlers: a handler's own port
// accesses take time as the program's do, an interrupt that falls due during
// an IN is taken after it, and delay() ends when it was asked to.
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

}  // namespace
}  // namespace pc
