#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_keys.h"

namespace pexhost {
namespace {

// Keys as text: a character as itself (ESC as "^["), a special key as <4800>.
std::string describe(const ConsoleKey* keys, int count) {
    std::string text;
    char hex[8];
    for (int i = 0; i < count; ++i) {
        if (keys[i].special) {
            std::snprintf(hex, sizeof hex, "<%04X>", keys[i].code);
            text += hex;
        } else if (keys[i].code == 0x1B) {
            text += "^[";
        } else {
            text += static_cast<char>(keys[i].code);
        }
    }
    return text;
}

// Feeds all bytes at time 0, then lets time pass so a lone ESC expires.
std::string decode(const std::string& input) {
    ConsoleKeyDecoder decoder;
    ConsoleKey keys[ConsoleKeyDecoder::kMaxKeysPerCall];
    std::string text;
    for (char c : input) text += describe(keys, decoder.feed(static_cast<uint8_t>(c), 0, keys));
    text += describe(keys, decoder.expire(ConsoleKeyDecoder::kEscapeWaitMs, keys));
    return text;
}

TEST(ConsoleKeys, DecodesTheTerminalsKeySequences) {
    const struct {
        const char* input;
        const char* keys;
    } cases[] = {
        {"a", "a"},
        {"\x1b[A", "<4800>"},
        {"\x1b[B", "<5000>"},
        {"\x1b[C", "<4D00>"},
        {"\x1b[D", "<4B00>"},
        {"\x1bOA", "<4800>"},
        {"\x1bOD", "<4B00>"},
        {"\x1b[H", "<4700>"},
        {"\x1b[F", "<4F00>"},
        {"\x1bOH", "<4700>"},
        {"\x1bOF", "<4F00>"},
        {"\x1b[1~", "<4700>"},
        {"\x1b[4~", "<4F00>"},
        {"\x1b[7~", "<4700>"},
        {"\x1b[8~", "<4F00>"},
        {"\x1b[2~", "<5200>"},
        {"\x1b[3~", "<5300>"},
        {"\x1b[5~", "<4900>"},
        {"\x1b[6~", "<5100>"},
        {"\x1bOP", "<3B00>"},
        {"\x1bOQ", "<3C00>"},
        {"\x1bOR", "<3D00>"},
        {"\x1bOS", "<3E00>"},
        {"\x1b[11~", "<3B00>"},
        {"\x1b[15~", "<3F00>"},
        {"\x1b[17~", "<4000>"},
        {"\x1b[18~", "<4100>"},
        {"\x1b[19~", "<4200>"},
        {"\x1b[20~", "<4300>"},
        {"\x1b[21~", "<4400>"},
        {"\x1b[[A", "<3B00>"},
        {"\x1b[[E", "<3F00>"},
        {"\x1b[1;5A", "<4800>"},
        {"\x1b[1;2P", "<3B00>"},
        {"\x1b[23~", ""},  // F11: no PC key of ours, dropped
        {"\x1b[Z", ""},    // Shift-Tab, dropped
        {"\x1bOx", ""},
        {"x\x1b[Ay", "x<4800>y"},
        {"\x1b[A\x1b[B", "<4800><5000>"},
        {"\x1b", "^["},              // the Esc key alone, after the wait
        {"\x1b\x1b[A", "^[<4800>"},  // Esc, then Up
        {"\x1bx", "^[x"},            // Alt-x: both characters
        {"\x1b[", "^[["},            // a sequence that never ended
        {"\x1b[12", "^[[12"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.input), c.keys) << "input ESC" << (c.input + 1);
}

TEST(ConsoleKeys, LoneEscWaitsForTheSequenceToComplete) {
    ConsoleKeyDecoder decoder;
    ConsoleKey keys[ConsoleKeyDecoder::kMaxKeysPerCall];
    EXPECT_EQ(decoder.feed(0x1B, 1000, keys), 0);
    EXPECT_EQ(decoder.expire(1000 + ConsoleKeyDecoder::kEscapeWaitMs - 1, keys), 0);  // still waiting
    EXPECT_EQ(decoder.feed('[', 1020, keys), 0);
    ASSERT_EQ(decoder.feed('B', 1030, keys), 1);
    EXPECT_TRUE(keys[0].special);
    EXPECT_EQ(keys[0].code, 0x5000);
    EXPECT_EQ(decoder.feed(0x1B, 2000, keys), 0);
    ASSERT_EQ(decoder.expire(2000, keys, true), 1);  // end of input
    EXPECT_EQ(keys[0].code, 0x1B);
}

TEST(ConsoleKeys, OverlongSequenceIsDroppedWithoutOverflow) {
    std::string input = "\x1b[";
    input += std::string(40, '1');
    input += "~z";
    // The sequence is no key and is dropped up to its final byte.
    EXPECT_EQ(decode(input), "z");
}

}  // namespace
}  // namespace pexhost
