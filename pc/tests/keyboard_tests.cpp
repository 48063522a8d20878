// The keyboard and the 8042 data port: bytes, their moments, typematic
// repeat, the reset answers and the keyboard's own buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "input/keyboard.h"

namespace pc {
namespace {

constexpr Nanoseconds kMs = kNsPerMs;
constexpr Nanoseconds kByte = kKeyboardByteNs;

// A machine with a keyboard and a tiny IRQ 1 handler that reads port 0x60
// at each byte and notes "byte@time_us".
struct KeyboardRig {
    Machine machine;
    Keyboard keyboard{machine};
    std::vector<std::string> log;

    KeyboardRig() { machine.set_service(9, on_irq1, this); }
    static void on_irq1(void* self, cpu_regs&) {
        auto& r = *static_cast<KeyboardRig*>(self);
        const Nanoseconds t = r.machine.now();
        const uint8_t b = r.machine.in(kKeyboardDataPort);
        char line[32];
        std::snprintf(line, sizeof line, "%02X@%llu", b, static_cast<unsigned long long>(t / 1000));
        r.log.push_back(line);
    }
    void run_until(Nanoseconds t) {
        if (t > machine.now()) machine.advance(t - machine.now());
    }
};

struct Action {
    Nanoseconds at;
    const char* what;  // "press", "release"
    ScanKey key;
};

struct KeyCase {
    const char* name;
    std::vector<Action> actions;
    Nanoseconds until;
    std::vector<std::string> expected;  // byte@microseconds of arrival
};

constexpr ScanKey kA{0x1E, false};
constexpr ScanKey kB{0x30, false};
constexpr ScanKey kKeypadUp{0x48, false};
constexpr ScanKey kGreyUp{0x48, true};
constexpr ScanKey kGreyDown{0x50, true};

// Typematic: first repeat 500 ms after the press, then every 91.74 ms.
constexpr Nanoseconds kRepeat = 11 * 2 * kTypematicUnitNs;

TEST(Keyboard, MakeBreakPrefixAndTypematicAsTheyArrive) {
    auto us = [](Nanoseconds t) { return std::to_string(t / 1000); };
    const std::vector<KeyCase> cases = {
        {"tap",
         {{0, "press", kA}, {100 * kMs, "release", kA}},
         200 * kMs,
         {"1E@" + us(kByte), "9E@" + us(100 * kMs + kByte)}},
        {"keypad key has no prefix",
         {{0, "press", kKeypadUp}, {50 * kMs, "release", kKeypadUp}},
         100 * kMs,
         {"48@1000", "C8@51000"}},
        {"grey key: prefix before make and break, a byte time apart",
         {{0, "press", kGreyUp}, {50 * kMs, "release", kGreyUp}},
         100 * kMs,
         {"E0@1000", "48@2001", "E0@51000", "C8@52001"}},  // the next byte leaves after the read
        {"held key repeats its make code",
         {{0, "press", kA}, {800 * kMs, "release", kA}},
         900 * kMs,
         {"1E@1000", "1E@" + us(500 * kMs + kByte), "1E@" + us(500 * kMs + kRepeat + kByte),
          "1E@" + us(500 * kMs + 2 * kRepeat + kByte), "1E@" + us(500 * kMs + 3 * kRepeat + kByte), "9E@801000"}},
        {"grey key repeats with its prefix",
         {{0, "press", kGreyDown}, {600 * kMs, "release", kGreyDown}},
         700 * kMs,
         {"E0@1000", "50@2001", "E0@501000", "50@502001", "E0@" + us(500 * kMs + kRepeat + kByte),
          "50@" + us(500 * kMs + kRepeat + 2 * kByte + kPortAccessNs), "E0@601000", "D0@602001"}},
        {"released before the delay: no repeat",
         {{0, "press", kA}, {499 * kMs, "release", kA}},
         1000 * kMs,
         {"1E@1000", "9E@500000"}},
        {"only the last key pressed repeats; releasing it ends the repeat",
         {{0, "press", kA}, {300 * kMs, "press", kB}, {900 * kMs, "release", kB}, {1500 * kMs, "release", kA}},
         2000 * kMs,
         {"1E@1000", "30@301000", "30@801000", "30@" + us(800 * kMs + kRepeat + kByte), "B0@901000", "9E@1501000"}},
        {"a second press of a held key and a release of a free one change nothing",
         {{0, "press", kA},
          {10 * kMs, "press", kA},
          {20 * kMs, "release", kB},
          {30 * kMs, "release", kA},
          {40 * kMs, "release", kA}},
         100 * kMs,
         {"1E@1000", "9E@31000"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig rig;
        for (const Action& a : c.actions) {
            rig.run_until(a.at);
            if (std::string(a.what) == "press")
                rig.keyboard.press(a.key);
            else
                rig.keyboard.release(a.key);
        }
        rig.run_until(c.until);
        EXPECT_EQ(rig.log, c.expected);
    }
}

TEST(Keyboard, PortKeepsShowingTheLastByteUntilTheNextArrives) {
    Machine m;
    Keyboard k(m);
    EXPECT_EQ(m.in(kKeyboardStatusPort)&kStatusOutputFull, 0);
    k.press(kGreyUp);
    m.advance(kByte);
    EXPECT_EQ(m.in(kKeyboardStatusPort)&kStatusOutputFull, kStatusOutputFull);
    EXPECT_EQ(m.in(kKeyboardDataPort), 0xE0);
    EXPECT_EQ(m.in(kKeyboardStatusPort)&kStatusOutputFull, 0);  // read
    EXPECT_EQ(m.in(kKeyboardDataPort), 0xE0);                   // but still shown
    m.advance(kByte);
    EXPECT_EQ(m.in(kKeyboardDataPort), 0x48);
    m.advance(100 * kMs);
    EXPECT_EQ(m.in(kKeyboardDataPort), 0x48);
    EXPECT_EQ(m.in(kKeyboardDataPort), 0x48);
}

// Reads that follow each other (a held read answers them) show each byte
// from the moment it arrives, also one of a key pressed between two reads.
TEST(Keyboard, RereadingTheDataPortShowsEachByteAsItArrives) {
    Machine m;
    Keyboard k(m);
    auto read_until_changed = [&m](uint8_t shown) {
        uint8_t v;
        while ((v = m.in(kKeyboardDataPort)) == shown) {
        }
        return v;
    };
    k.press(kGreyUp);  // E0 48
    m.advance(kByte);
    ASSERT_EQ(m.in(kKeyboardDataPort), 0xE0);
    Nanoseconds sent = m.now() + kByte;  // the next byte goes once this one is read
    EXPECT_EQ(read_until_changed(0xE0), 0x48);
    EXPECT_GE(m.now(), sent);
    EXPECT_LT(m.now(), sent + kPortAccessNs);
    k.release(kGreyUp);  // E0 C8, pressed between two reads
    sent = m.now() + kByte;
    EXPECT_EQ(read_until_changed(0x48), 0xE0);
    EXPECT_GE(m.now(), sent);
    EXPECT_LT(m.now(), sent + kPortAccessNs);
}

TEST(Keyboard, ResetIsAcknowledgedThenSelfTestPassed) {
    KeyboardRig rig;
    rig.keyboard.press(kA);
    rig.run_until(10 * kMs);
    ASSERT_EQ(rig.machine.in(kKeyboardDataPort), 0x1E);  // a make code latched from before
    rig.log.clear();
    const Nanoseconds written = rig.machine.now() + kPortAccessNs;
    rig.machine.out(kKeyboardDataPort, kbd::kReset);
    rig.run_until(written + 100 * kMs);
    const auto us = [](Nanoseconds t) { return std::to_string(t / 1000); };
    // The command takes a byte time to the keyboard, the answer one back;
    // the self-test runs from the command's arrival.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"FA@" + us(written + 2 * kByte),
                                                 "AA@" + us(written + kByte + kKeyboardSelfTestNs + kByte)}));
    EXPECT_EQ(rig.machine.in(kKeyboardDataPort), kbd::kSelfTestPassed);
    // The reset stopped the repeat of the key held before and forgot it.
    rig.log.clear();
    rig.run_until(2000 * kMs);
    rig.keyboard.release(kA);
    rig.run_until(2100 * kMs);
    EXPECT_TRUE(rig.log.empty());
}

TEST(Keyboard, TypematicCommandSetsDelayAndPeriod) {
    struct Row {
        uint8_t value;
        Nanoseconds delay, period;
    };
    const Row rows[] = {
        {kDefaultTypematic, 500 * kMs, 11 * 2 * kTypematicUnitNs},  // 10.9 a second
        {0x00, 250 * kMs, 8 * kTypematicUnitNs},                    // 30 a second, the fastest
        {0x7F, 1000 * kMs, 15 * 8 * kTypematicUnitNs},              // 2 a second, the slowest
    };
    for (const Row& r : rows) {
        KeyboardRig rig;
        rig.machine.out(kKeyboardDataPort, kbd::kSetTypematic);
        rig.run_until(5 * kMs);
        rig.machine.out(kKeyboardDataPort, r.value);
        rig.run_until(10 * kMs);
        EXPECT_EQ(rig.log, (std::vector<std::string>{"FA@2001", "FA@7001"}));
        EXPECT_EQ(rig.keyboard.typematic_delay(), r.delay);
        EXPECT_EQ(rig.keyboard.typematic_period(), r.period);
    }
}

TEST(Keyboard, BufferOfSixteenBytesThenOverrunCode) {
    // Nobody reads the port, so the controller holds the keyboard back: one
    // byte waits in the controller, 16 in the keyboard, and the first byte
    // that does not fit turns the last one into the overrun code.
    Machine m;
    Keyboard k(m);
    const uint8_t makes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                             0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25};
    for (uint8_t make : makes) {
        k.press(ScanKey{make, false});
        m.advance(10 * kMs);
    }
    std::vector<int> got;
    for (int i = 0; i < 20; ++i) {
        got.push_back(m.in(kKeyboardDataPort));
        m.advance(2 * kByte);
    }
    std::vector<int> expected = {0x10};
    for (int i = 1; i <= 15; ++i) expected.push_back(makes[i]);
    expected.push_back(kbd::kOverrun);
    while (expected.size() < 20) expected.push_back(kbd::kOverrun);  // the port keeps the last byte
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace pc
