// The BIOS timer tick: its rate, the INT 1Ch hook through DOS get/set
// vector, and the tick count.
#include <gtest/gtest.h>

#include "core/machine.h"
#include "core/timer_tick.h"
#include "dos/dos.h"

namespace pc {
namespace {

TEST(TimerTick, TicksPerVirtualTime) {
    struct Row {
        Nanoseconds after;
        uint32_t ticks;
    };
    // 1193182 / 65536 = 18.2065 ticks a second; tick n at n * 54925.4 us.
    const Row rows[] = {
        {54'925'000, 0},                                                             // just before the first tick
        {54'926'000, 1},                                                             // just after it
        {kNsPerSecond, 18}, {10 * kNsPerSecond, 182}, {3600 * kNsPerSecond, 65543},  // an hour: no drift
    };
    for (const Row& r : rows) {
        Machine m;
        TimerTick t(m);
        m.advance(r.after);
        EXPECT_EQ(t.ticks(), r.ticks) << r.after;
    }
}

TEST(TimerTick, TickTimesAreExact) {
    EXPECT_EQ(tick_time(1), 54'925'401u);  // 65536 / 1193182 s = 54925401.6 ns, rounded down
    EXPECT_EQ(tick_time(1'193'182), 65'536 * kNsPerSecond);
}

// A small program: hooks INT 1Ch through DOS, counts ticks for a second,
// puts the old vector back and waits another second.
int hook_calls = 0;
interrupt_handler vector_seen = nullptr;
void on_tick() { ++hook_calls; }

int hook_program(int, char**) {
    cpu_regs r{};
    r.ax = 0x351C;  // get vector 1Ch
    int86(0x21, &r);
    const interrupt_handler saved = r.vector;
    r.ax = 0x251C;  // set vector 1Ch
    r.vector = on_tick;
    int86(0x21, &r);
    r.ax = 0x351C;
    int86(0x21, &r);
    vector_seen = r.vector;
    delay(1000);
    r.ax = 0x251C;
    r.vector = saved;
    int86(0x21, &r);
    delay(1000);
    return 7;
}

TEST(TimerTick, ProgramHooksAndRestoresInt1C) {
    Machine m;
    TimerTick t(m);
    Dos dos(m);
    hook_calls = 0;
    EXPECT_EQ(run_program(m, hook_program, 0, nullptr), 7);
    EXPECT_EQ(vector_seen, &on_tick);
    EXPECT_EQ(hook_calls, 18);           // one second of ticks, none after the restore
    EXPECT_EQ(m.vector(0x1C), nullptr);  // the BIOS's own (empty) handler again
    EXPECT_EQ(t.ticks(), 36u);           // the BIOS counted on throughout
}

TEST(TimerTick, Int1AReadsTheCount) {
    Machine m;
    TimerTick t(m);
    m.advance(100 * kNsPerSecond);
    cpu_regs r{};
    r.ax = 0x0000;
    m.interrupt(0x1A, r);
    EXPECT_EQ((uint32_t{r.cx} << 16) | r.dx, 1820u);
    EXPECT_EQ(r.ax & 0xFF, 0);
}

TEST(TimerTick, KeepsTheCountAndMidnightFlagInTheBiosDataArea) {
    Machine m;
    uint8_t bda[256] = {};
    m.attach_bios_data(bda);
    TimerTick t(m);
    auto count = [&bda] {
        return static_cast<uint32_t>(bda[0x6C] | bda[0x6D] << 8 | bda[0x6E] << 16) | uint32_t{bda[0x6F]} << 24;
    };
    m.advance(kNsPerSecond);
    EXPECT_EQ(count(), 18u);
    EXPECT_EQ(bda[0x70], 0);
    m.advance(tick_time(kTicksPerDay) - kNsPerSecond);  // just past midnight
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(bda[0x70], 1) << "the midnight flag";
    cpu_regs r{};
    m.interrupt(0x1A, r);
    EXPECT_EQ(r.ax & 0xFF, 1);
    EXPECT_EQ(bda[0x70], 0) << "INT 1Ah 00h clears it";
}

}  // namespace
}  // namespace pc
