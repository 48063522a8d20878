// DOS console services on the BIOS keyboard and a recording video BIOS.
#include <gtest/gtest.h>

#include <string>

#include "bios/bios_keyboard.h"
#include "core/machine.h"
#include "dos/dos.h"
#include "input/key_script.h"
#include "input/keyboard.h"

namespace pc {
namespace {

// DOS on the real keyboard path, but with INT 10h replaced by a recorder, so a test can compare
// the exact characters sent to the screen. The handler and events keep addresses inside the rig,
// so it must stay in place.
struct Rig {
    Machine machine;
    Keyboard keyboard{machine};
    BiosKeyboard bios{machine};
    Dos dos{machine};
    KeyScript script;
    std::string screen;  // teletype output; the column follows it
    // A read that waits for a key that never comes ends here instead of hanging the test.
    int time_limit =
        machine.add_event([](void* m, Nanoseconds) { static_cast<Machine*>(m)->request_exit(1); }, &machine);
    int column = 0;

    Rig() {
        machine.set_service(0x10, int10, this);
        machine.arm_event(time_limit, 60 * kNsPerSecond);
    }
    static void int10(void* self, cpu_regs& r) {
        auto& rig = *static_cast<Rig*>(self);
        // Function 03h reports the cursor with the column in DL and row 0; 0Eh records a character
        // and moves the column. Other functions are ignored.
        if ((r.ax >> 8) == 0x03) {
            r.dx = static_cast<uint16_t>(rig.column);
        } else if ((r.ax >> 8) == 0x0E) {
            const char c = static_cast<char>(r.ax & 0xFF);
            rig.screen += c;
            rig.column = c == '\r' ? 0 : c == '\b' ? rig.column - 1 : rig.column + 1;
        }
    }
    // Only starts the script. The keys arrive as virtual time passes, through advance or a call
    // that waits. A failed parse leaves this function but not the calling test.
    void type(const char* keys) {
        std::string error;
        ASSERT_TRUE(script.parse(keys, error)) << error;
        script.play(machine, keyboard);
    }
    // far_ptr stands for the address of a string or buffer; the registers come back as the service
    // left them.
    cpu_regs dos_call(uint16_t ax, uint16_t dx = 0, void* far_ptr = nullptr) {
        cpu_regs r{};
        r.ax = ax;
        r.dx = dx;
        r.far_ptr = far_ptr;
        machine.interrupt(0x21, r);
        return r;
    }
};

TEST(Dos, FlushThenFunctionInAL) {
    {  // AL = 02h names no input function: the buffer is emptied, nothing read
        Rig rig;
        rig.type("a b c");
        rig.machine.advance(1000 * kNsPerMs);
        ASSERT_EQ(rig.bios.count(), 3);
        const cpu_regs r = rig.dos_call(0x0C02);
        EXPECT_TRUE(rig.bios.empty());
        EXPECT_EQ(r.ax, 0x0C02);
        EXPECT_EQ(rig.screen, "");
    }
    {  // AL = 08h: what was typed before is gone; the next key is read
        Rig rig;
        rig.type("a b wait:500 x");
        rig.machine.advance(300 * kNsPerMs);
        // The call starts at 300 ms with a and b already typed. Getting x, and a clock past 700
        // ms, shows that it dropped them and waited.
        const cpu_regs r = rig.dos_call(0x0C08);
        EXPECT_EQ(r.ax & 0xFF, 'x');
        EXPECT_GT(rig.machine.now(), 700 * kNsPerMs);
        EXPECT_EQ(rig.screen, "");
    }
    {  // AL = 01h: read with echo
        Rig rig;
        rig.type("a wait:200 q");
        rig.machine.advance(150 * kNsPerMs);
        EXPECT_EQ(rig.dos_call(0x0C01).ax & 0xFF, 'q');
        EXPECT_EQ(rig.screen, "q");
    }
}

// An extended key takes two calls. The second half of f1 is fetched with function 07h after 01h
// returned the zero, so the pending scan code must outlast a change of input function.
TEST(Dos, ExtendedKeyReadsAsZeroThenItsScanCode) {
    Rig rig;
    rig.type("grey-up f1");
    EXPECT_EQ(rig.dos_call(0x0800).ax & 0xFF, 0);
    EXPECT_EQ(rig.dos_call(0x0800).ax & 0xFF, 0x48);
    EXPECT_EQ(rig.dos_call(0x0100).ax & 0xFF, 0);
    EXPECT_EQ(rig.dos_call(0x0700).ax & 0xFF, 0x3B);
}

TEST(Dos, DirectConsoleInputAndOutput) {
    Rig rig;
    // DL = 0xFF asks for a key without waiting, and the zero flag says there was none. Any other
    // DL is a character to print, as with 'k' below.
    cpu_regs r = rig.dos_call(0x0600, 0xFF);
    EXPECT_TRUE(r.flags & kFlagZero);
    rig.type("z");
    // This input does not wait, so the key needs time to arrive first.
    rig.machine.advance(10 * kNsPerMs);
    r = rig.dos_call(0x0600, 0xFF);
    EXPECT_FALSE(r.flags & kFlagZero);
    EXPECT_EQ(r.ax & 0xFF, 'z');
    rig.dos_call(0x0600, 'k');
    EXPECT_EQ(rig.screen, "k");
}

TEST(Dos, WriteCharacterAndStringWithTabs) {
    Rig rig;
    rig.dos_call(0x0200, '>');
    char text[] = "ab\tc\r\n$not this";
    const cpu_regs r = rig.dos_call(0x0900, 0, text);
    // The '>' counts towards the tab stop: after ">ab" the column is 3, so the tab becomes five
    // spaces up to column 8. Output stops before the '$'.
    EXPECT_EQ(rig.screen, ">ab     c\r\n");
    EXPECT_EQ(r.ax & 0xFF, '$');
}

TEST(Dos, BufferedLineInput) {
    struct Row {
        const char* name;
        // Includes the closing CR, so room 3 takes two characters and the third rings the bell.
        uint8_t room;
        uint16_t keys[8];  // keystrokes put in the type-ahead buffer, 0 ends
        std::string line;  // count bytes, then CR
        std::string echo;
    };
    const Row rows[] = {
        {"plain", 10, {0x1E61, 0x3062, 0x1C0D}, "ab", "ab\r"},
        {"backspace takes one back", 10, {0x1E61, 0x3062, 0x0E08, 0x2E63, 0x1C0D}, "ac", "ab\b \bc\r"},
        {"backspace at the start does nothing", 10, {0x0E08, 0x1E61, 0x1C0D}, "a", "a\r"},
        {"one more than fits rings the bell", 3, {0x1E61, 0x3062, 0x2E63, 0x1C0D}, "ab", "ab\a\r"},
        {"extended keys are ignored", 5, {0x4800, 0x1E61, 0x1C0D}, "a", "a\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // Stored straight into the BIOS buffer, so no typing time is needed. The unused places of
        // keys are zero, which ends the loop.
        for (int i = 0; row.keys[i]; ++i) ASSERT_TRUE(rig.bios.store(row.keys[i]));
        uint8_t buffer[16] = {row.room};
        rig.dos_call(0x0A00, 0, buffer);
        // The count leaves out the CR, which is why the next check reads one byte more.
        EXPECT_EQ(buffer[1], row.line.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), row.line.size() + 1), row.line + "\r");
        EXPECT_EQ(rig.screen, row.echo);
    }
}

// Asks DOS to end with code 3, the value in AL. The 99 differs from it, so a program that ran on
// to its return would fail the test.
int exit_program(int, char**) {
    cpu_regs r{};
    r.ax = 0x4C03;
    int86(0x21, &r);
    delay(1);  // ends here
    return 99;
}

TEST(Dos, ExitEndsTheProgramWithItsCode) {
    Rig rig;
    EXPECT_EQ(run_program(rig.machine, exit_program, 0, nullptr), 3);
}

}  // namespace
}  // namespace pc
