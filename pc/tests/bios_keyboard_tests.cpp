// The BIOS keyboard: keystrokes from scan codes, the type-ahead buffer and
// the INT 16h functions, driven through the real keyboard and IRQ 1.
#include <gtest/gtest.h>

#include <vector>

#include "bios/bios_keyboard.h"
#include "core/machine.h"
#include "input/keyboard.h"

namespace pc {
namespace {

constexpr Nanoseconds kMs = kNsPerMs;

// Virtual time, not real time. The longest typing below is sixteen single-key chords of 40 ms, 640
// ms in all, so normal tests stay far below it.
constexpr Nanoseconds kTestTimeLimitNs = 60 * kNsPerSecond;

// A fresh machine with keyboard and BIOS for each test. Members are initialised in the order
// declared, so machine must stay first: the devices and the time limit's event all use it.
struct Rig {
    Machine machine;
    Keyboard keyboard{machine};
    BiosKeyboard bios{machine};
    // A read that waits for a key that never comes ends here instead of hanging the test.
    int time_limit =
        machine.add_event([](void* m, Nanoseconds) { static_cast<Machine*>(m)->request_exit(1); }, &machine);

    Rig() { machine.arm_event(time_limit, kTestTimeLimitNs); }

    // Presses the keys in order, then releases them in reverse, 20 ms apart.
    void chord(std::vector<ScanKey> keys) {
        // Keys go down in the order given, so modifiers must come first in the list to be held
        // when the last key is struck. Advancing the clock lets each scan code reach the BIOS.
        for (ScanKey k : keys) {
            keyboard.press(k);
            machine.advance(20 * kMs);
        }
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
            keyboard.release(*k);
            machine.advance(20 * kMs);
        }
    }
    // Calls INT 16h with the function in AH and returns AX. The flags are handed back separately
    // because the peek functions answer through the zero flag; cx carries the keystroke for the
    // store function.
    uint16_t int16(uint8_t function, uint16_t* flags = nullptr, uint16_t cx = 0) {
        cpu_regs r{};
        r.ax = static_cast<uint16_t>(function << 8);
        r.cx = cx;
        machine.interrupt(kKeyboardServiceVector, r);
        if (flags) *flags = r.flags;
        return r.ax;
    }
};

constexpr ScanKey kShift{0x2A, false}, kCtrl{0x1D, false}, kAlt{0x38, false};
constexpr ScanKey kA{0x1E, false}, kC{0x2E, false}, k1{0x02, false};
// The second value tells the separate grey keys from the keypad keys that share their scan code,
// as with the two 0x48 here.
constexpr ScanKey kGreyUp{0x48, true}, kKeypadUp{0x48, false}, kGreyEnd{0x4F, true};
constexpr ScanKey kEnter{0x1C, false}, kGreyEnter{0x1C, true}, kEsc{0x01, false};
constexpr ScanKey kF1{0x3B, false}, kF11{0x57, false}, kNumLock{0x45, false};

TEST(BiosKeyboard, KeystrokesOfKeysAndChords) {
    struct Row {
        const char* name;
        std::vector<ScanKey> keys;
        uint16_t extended;  // INT 16h 10h
        uint16_t original;  // INT 16h 00h (0: dropped)
    };
    // The high byte is the scan code and the low byte the character, so 0x1E61 is key 0x1E with
    // 'a'. Grey cursor keys carry 0xE0 as the character in the extended functions and 0 in the
    // original ones.
    const Row rows[] = {
        {"letter", {kA}, 0x1E61, 0x1E61},
        {"shift letter", {kShift, kA}, 0x1E41, 0x1E41},
        {"shift digit", {kShift, k1}, 0x0221, 0x0221},
        {"ctrl letter", {kCtrl, kC}, 0x2E03, 0x2E03},
        {"alt letter", {kAlt, kA}, 0x1E00, 0x1E00},
        {"esc", {kEsc}, 0x011B, 0x011B},
        {"enter", {kEnter}, 0x1C0D, 0x1C0D},
        {"grey enter", {kGreyEnter}, 0xE00D, 0x1C0D},
        {"keypad up", {kKeypadUp}, 0x4800, 0x4800},
        {"grey up", {kGreyUp}, 0x48E0, 0x4800},
        {"grey end", {kGreyEnd}, 0x4FE0, 0x4F00},
        {"f1", {kF1}, 0x3B00, 0x3B00},
        {"shift f1", {kShift, kF1}, 0x5400, 0x5400},
        {"f11", {kF11}, 0x8500, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            // Each row uses two machines, because reading takes the keystroke out of the buffer.
            Rig rig;
            rig.chord(r.keys);
            // Exactly one: neither the modifiers nor the releases may leave a keystroke.
            ASSERT_EQ(rig.bios.count(), 1);
            EXPECT_EQ(rig.int16(int16::kReadExtended), r.extended);
        }
        {
            Rig rig;
            rig.chord(r.keys);
            uint16_t flags = 0;
            const uint16_t peeked = rig.int16(int16::kPeek, &flags);
            // No read follows in this case, since it would wait for a key until the time limit.
            if (r.original == 0) {
                EXPECT_TRUE(flags & kFlagZero);
                EXPECT_TRUE(rig.bios.empty());  // the original functions drop it
            } else {
                EXPECT_FALSE(flags & kFlagZero);
                EXPECT_EQ(peeked, r.original);
                EXPECT_EQ(rig.int16(int16::kRead), r.original);
            }
        }
    }
}

TEST(BiosKeyboard, NumLockTurnsTheKeypadIntoDigits) {
    Rig rig;
    // The key is pressed and released, so what follows tests the toggled state and not a held key.
    rig.chord({kNumLock});
    rig.chord({kKeypadUp});
    rig.chord({kGreyUp});  // the separate block stays a cursor key
    EXPECT_EQ(rig.int16(int16::kShiftFlags) & 0xFF, shift::kNumLock);
    // Same scan code as the cursor key, now with the character '8' (0x38).
    EXPECT_EQ(rig.int16(int16::kReadExtended), 0x4838);
    EXPECT_EQ(rig.int16(int16::kReadExtended), 0x48E0);
}

TEST(BiosKeyboard, TypeAheadHoldsFifteenKeystrokesAndLosesTheSixteenth) {
    Rig rig;
    // One press more than fits; the count below shows that the last was lost.
    for (int i = 0; i < kTypeAheadKeystrokes + 1; ++i) rig.chord({kA});
    EXPECT_EQ(rig.bios.count(), kTypeAheadKeystrokes);
    uint16_t flags = 0;
    EXPECT_EQ(rig.int16(int16::kStore, nullptr, 0x1E61) & 0xFF, 1);  // full: not stored
    // Emptying the buffer shows that neither the extra key nor the refused store changed what it
    // held. A store then succeeds again.
    for (int i = 0; i < kTypeAheadKeystrokes; ++i) EXPECT_EQ(rig.int16(int16::kReadExtended), 0x1E61);
    rig.int16(int16::kPeekExtended, &flags);
    EXPECT_TRUE(flags & kFlagZero);
    EXPECT_EQ(rig.int16(int16::kStore, nullptr, 0x2C00) & 0xFF, 0);
    EXPECT_EQ(rig.int16(int16::kReadExtended), 0x2C00);
}

TEST(BiosKeyboard, PeekLeavesTheKeystrokeAndReadWaitsForOne) {
    Rig rig;
    uint16_t flags = 0;
    rig.int16(int16::kPeekExtended, &flags);
    EXPECT_TRUE(flags & kFlagZero);
    rig.chord({kA});
    EXPECT_EQ(rig.int16(int16::kPeekExtended, &flags), 0x1E61);
    EXPECT_FALSE(flags & kFlagZero);
    EXPECT_EQ(rig.bios.count(), 1);
    EXPECT_EQ(rig.int16(int16::kRead), 0x1E61);
    EXPECT_TRUE(rig.bios.empty());

    // A read with nothing typed waits, virtual time passing, until a key comes.
    struct Later {
        static void press(void* k, Nanoseconds) { static_cast<Keyboard*>(k)->press(kEsc); }
    };
    const int slot = rig.machine.add_event(Later::press, &rig.keyboard);
    // The time is taken after the earlier calls, so the key is still 300 ms away when the read
    // begins.
    const Nanoseconds at = rig.machine.now() + 300 * kMs;
    rig.machine.arm_event(slot, at);
    EXPECT_EQ(rig.int16(int16::kRead), 0x011B);
    // The key cannot be read before its byte has crossed from the keyboard, which takes
    // kKeyboardByteNs. The upper bound allows two service calls more, so the read has to notice
    // the key soon after it arrives.
    EXPECT_GE(rig.machine.now(), at + kKeyboardByteNs);
    EXPECT_LT(rig.machine.now(), at + kKeyboardByteNs + 2 * kServiceCallNs);
}

TEST(BiosKeyboard, ShiftFlagsFollowTheModifiers) {
    Rig rig;
    rig.keyboard.press(kShift);
    rig.keyboard.press(kCtrl);
    rig.machine.advance(10 * kMs);
    // Only AL is compared, with both modifiers still held; the next check releases shift alone and
    // expects ctrl to stay.
    EXPECT_EQ(rig.int16(int16::kShiftFlags) & 0xFF, shift::kLeftShift | shift::kCtrl);
    rig.keyboard.release(kShift);
    rig.machine.advance(10 * kMs);
    EXPECT_EQ(rig.int16(int16::kShiftFlags) & 0xFF, shift::kCtrl);
    // The keyboard's reset answers 0xFA and 0xAA are no keystrokes.
    rig.machine.out(kKeyboardDataPort, kbd::kReset);
    // Time for the answers to arrive, without which the empty buffer would prove nothing.
    rig.machine.advance(20 * kMs);
    EXPECT_TRUE(rig.bios.empty());
}

}  // namespace
}  // namespace pc
