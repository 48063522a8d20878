/*
 * Checks a keystroke ring from both sides: how much it holds before it refuses, and whether scan
 * code and character come out in order, packed in one 16-bit value. Both tests use only store and
 * take, whose return values tell full and empty apart.
 */
#include <gtest/gtest.h>

#include "session/keyboard_buffer.h"

namespace pexhost {
namespace {

TEST(KeyboardBuffer, KeepsFifteenKeystrokesAndLosesTheSixteenth) {
    KeyboardBuffer buffer;
    for (int i = 0; i < KeyboardBuffer::kCapacity; ++i)
        ASSERT_TRUE(buffer.store(0, static_cast<uint8_t>('a' + i))) << i;
    EXPECT_EQ(buffer.count(), 15);
    EXPECT_FALSE(buffer.store(0, 'X'));  // one more than fits
    // The refused 'X' must not have replaced anything: 'a' to 'o' come out, oldest first.
    for (int i = 0; i < KeyboardBuffer::kCapacity; ++i) {
        uint16_t keystroke = 0;
        ASSERT_TRUE(buffer.take(keystroke));
        EXPECT_EQ(keystroke, 'a' + i);
    }
    uint16_t keystroke = 0;
    EXPECT_FALSE(buffer.take(keystroke));
}

TEST(KeyboardBuffer, KeepsScanCodeAndCharacterAcrossTheRingsEnd) {
    struct Step {
        bool store;  // else take
        uint8_t scan, character;
        bool ok;
        uint16_t taken;
    };
    KeyboardBuffer buffer;
    // Walk the ring past its end several times, one in, one out.
    for (int round = 0; round < 3 * KeyboardBuffer::kSlots; ++round) {
        // Scan code 0x48 with character 0 comes out as 0x4800: scan code in the high byte,
        // character in the low one. The fifth step takes from an empty ring and must fail.
        const Step steps[] = {
            {true, 0x48, 0x00, true, 0}, {true, 0x00, 'M', true, 0}, {false, 0, 0, true, 0x4800},
            {false, 0, 0, true, 'M'},    {false, 0, 0, false, 0},
        };
        for (const Step& s : steps) {
            if (s.store) {
                ASSERT_EQ(buffer.store(s.scan, s.character), s.ok) << round;
            } else {
                uint16_t keystroke = 0;
                ASSERT_EQ(buffer.take(keystroke), s.ok) << round;
                if (s.ok) {
                    ASSERT_EQ(keystroke, s.taken) << round;
                }
            }
        }
    }
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace pexhost
