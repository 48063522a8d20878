// Small DOS programs (programs/*.asm) on the assembled PC, run by the
// emulated CPU: vectors hooked and chained, IRQs honouring IF and EOI,
// waiting services, the loader's PSP and environment, time from the
// instruction count.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/dos_cpu.h"
#include "input/scan_codes.h"
#include "pc.h"

namespace pc {
namespace {

// A file that can't be opened yields an empty vector rather than an error, which is why go()
// checks for empty before loading.
std::vector<uint8_t> program(const std::string& name) {
    std::ifstream in(std::string(CPU_TEST_PROGRAM_DIR) + "/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One fresh PC with its CPU per test. pc is declared before dos because dos is built on
// pc.machine, and members are constructed in that order and destroyed in reverse. exit_code stays
// -1 until a program has run to its end.
struct DosRun {
    Pc pc;
    DosCpu dos{pc.machine, kDefaultInstructionsPerSecond};
    int exit_code = -1;

    // A failed ASSERT here leaves only go(), not the calling test. The test then goes on with
    // exit_code still -1, so its own check of the code fails as well.
    void go(const std::string& name, const std::string& tail = "") {
        const std::vector<uint8_t> file = program(name);
        ASSERT_FALSE(file.empty()) << name;
        std::string error;
        ASSERT_TRUE(dos.load(file.data(), file.size(), "C:\\RELEASE\\" + name, tail, error)) << error;
        exit_code = dos.run();
    }
    std::string text_row(int row, int columns) {
        std::string s;
        // Text memory holds two bytes a cell, the character and then its attribute, 80 cells a
        // row. Row 1, column 0 is therefore at byte 160, and stepping by 2 skips the attributes.
        for (int c = 0; c < columns; ++c) s += static_cast<char>(pc.vga.text()[2 * (80 * row + c)]);
        return s;
    }
};

TEST(DosCpu, HookedTickChainsOnAndTheWaitTakesItsTime) {
    DosRun run;
    run.go("ticks");
    EXPECT_EQ(run.exit_code, 7);
    EXPECT_EQ(run.pc.timer_tick.ticks(), 18u) << "the chained INT 1Ch came from the BIOS's INT 08h";
    // Byte 1600 is row 10, column 0: the character, with its attribute in the byte after it.
    EXPECT_EQ(run.pc.vga.text()[2 * 80 * 10], 'A');
    EXPECT_EQ(run.pc.vga.text()[2 * 80 * 10 + 1], 0x1F);
    // 18 ticks, then 50 ms of INT 15h 86h and a few instructions and services.
    const Nanoseconds end = run.pc.machine.now();
    EXPECT_GE(end, tick_time(18) + 50 * kNsPerMs);
    EXPECT_LT(end, tick_time(18) + 51 * kNsPerMs);
    EXPECT_EQ(run.text_row(0, 13), "ticks counted") << "INT 21h 09h at the cursor";
}

TEST(DosCpu, AnIrqWaitsForIfAndStisShadowAndOnlyOneIsHeld) {
    DosRun run;
    run.go("held_irq");
    EXPECT_EQ(run.exit_code, 0x01) << "none during CLI nor in STI's shadow, the held one right after it";
    EXPECT_GE(run.pc.timer_tick.ticks(), 1u);
}

TEST(DosCpu, TheTickCountIsKeptAt40h6Ch) {
    DosRun run;
    run.go("bda_ticks");
    EXPECT_EQ(run.exit_code, 5) << "five ticks counted there, the same INT 1Ah reads";
    EXPECT_EQ(run.pc.timer_tick.ticks(), 5u);
    // Segment 40h, offset 6Ch is linear 40h x 16 + 6Ch = 46Ch. Only the low word of the count is
    // read, enough for five ticks.
    EXPECT_EQ(run.dos.cpu().read16(0x46C), 5u);
}

TEST(DosCpu, TheVideoBiosAnswersAsAVgaWithAColourDisplay) {
    DosRun run;
    run.go("vga");
    EXPECT_EQ(run.exit_code, 0x08) << "INT 10h AX=1A00h: AL 1Ah, BL 08h (FFh: AL came back otherwise)";
}

// The same program runs twice on separate PCs, with polling skips on and off. Exit code, end time
// and instruction count must match exactly, so a skipped round has to be charged as if it had been
// executed.
TEST(DosCpu, SkippedPollingRoundsTakeTheTimeRunningThemWould) {
    struct Result {
        int exit_code;
        Nanoseconds end;
        uint64_t instructions, skipped;
    };
    auto run_with = [](bool skips) {
        Pc pc;
        DosCpu dos(pc.machine, kDefaultInstructionsPerSecond);
        dos.set_polling_skips(skips);
        const std::vector<uint8_t> file = program("retraces");
        std::string error;
        // EXPECT and not ASSERT, since an ASSERT needs a function returning void and this lambda
        // returns a Result.
        EXPECT_TRUE(dos.load(file.data(), file.size(), "C:\\RETRACES.COM", "", error)) << error;
        const int code = dos.run();
        return Result{code, pc.machine.now(), dos.cpu().instructions(), dos.skipped_instructions()};
    };
    const Result skipping = run_with(true), every_round = run_with(false);
    EXPECT_EQ(skipping.exit_code, 2) << "ten frames: 143 ms, two ticks";
    EXPECT_EQ(skipping.exit_code, every_round.exit_code);
    EXPECT_EQ(skipping.end, every_round.end);
    EXPECT_EQ(skipping.instructions, every_round.instructions);
    // Guards the comparison: with skips off nothing may be skipped, or both runs would be taking
    // the same shortcut.
    EXPECT_EQ(every_round.skipped, 0u);
    EXPECT_GT(skipping.skipped, skipping.instructions * 9 / 10) << "nearly all of it is polling";
}

// Until the handler sends an EOI the interrupt controller holds back further timer interrupts, so
// the first tick is also the last. With the tail " eoi" all the ticks that fall within the run
// arrive.
TEST(DosCpu, WithoutAnEoiTheTimerStaysInService) {
    struct Case {
        const char* tail;
        int ticks;
    };
    // 1.3 M instructions at the default pace: 264 ms, 4 ticks.
    for (const Case& c : {Case{"", 1}, Case{" eoi", 4}}) {
        DosRun run;
        run.go("eoi", c.tail);
        EXPECT_EQ(run.exit_code, c.ticks) << "tail '" << c.tail << "'";
    }
}

TEST(DosCpu, TimeIsTheInstructionCountAtThePace) {
    for (uint64_t pace : {kDefaultInstructionsPerSecond, 4 * kDefaultInstructionsPerSecond}) {
        Pc pc;
        DosCpu dos(pc.machine, pace);
        const std::vector<uint8_t> file = program("eoi");
        std::string error;
        ASSERT_TRUE(dos.load(file.data(), file.size(), "C:\\EOI.COM", " eoi", error));
        const int ticks = dos.run();
        // Four times the pace makes the same spin four times shorter: 264 ms becomes 66 ms. At
        // about 54.9 ms a tick that is 4 ticks and then 1, as the division below rounds down.
        const uint64_t spin_ns = 1'320'000ull * kNsPerSecond / pace;
        EXPECT_EQ(ticks, static_cast<int>(spin_ns * kPitInputHz / (kBiosTickDivisor * kNsPerSecond))) << pace;
        EXPECT_GE(pc.machine.now(), spin_ns);
        // The millisecond of slack covers what runs besides the spin, such as start-up, tick
        // handling and exit.
        EXPECT_LT(pc.machine.now(), spin_ns + kNsPerMs);
    }
}

// Presses a key at a virtual moment while the program waits.
struct KeyAt {
    Keyboard* keyboard;
    ScanKey key;
    bool down;
    static void fire(void* self, Nanoseconds) {
        auto& k = *static_cast<KeyAt*>(self);
        if (k.down)
            k.keyboard->press(k.key);
        else
            k.keyboard->release(k.key);
    }
};

TEST(DosCpu, WaitingReadsTakeKeysThatComeLater) {
    DosRun run;
    ScanKey a{}, b{};
    ASSERT_TRUE(key_by_name("a", 1, a) && key_by_name("b", 1, b));
    // Each event gets a pointer to its entry, so the array must stay in place until go() has
    // returned.
    KeyAt keys[] = {{&run.pc.keyboard, a, true},
                    {&run.pc.keyboard, a, false},
                    {&run.pc.keyboard, b, true},
                    {&run.pc.keyboard, b, false}};
    // Moments are 100, 200, 300 and 400 ms: 'a' down and up, then 'b' down and up. They are armed
    // before go(), as run() doesn't return until the program ends. The second read can't finish
    // before 'b' goes down, hence the 300 ms lower bound below.
    for (int i = 0; i < 4; ++i)
        run.pc.machine.arm_event(run.pc.machine.add_event(KeyAt::fire, &keys[i]),
                                 static_cast<uint64_t>((i + 1) * 100) * kNsPerMs);
    run.go("keys");
    EXPECT_EQ(run.exit_code, 3) << "'a' from INT 16h 00h, 'b' from INT 21h 08h";
    EXPECT_GE(run.pc.machine.now(), 300 * kNsPerMs);
}

TEST(DosCpu, ExeGetsItsTailEnvironmentAndRelocations) {
    DosRun run;
    run.go("args", " hello world");
    EXPECT_EQ(run.exit_code, 42) << "the relocated data segment holds the marker";
    EXPECT_EQ(run.text_row(0, 12), " hello world");
    // The first 13 characters of the path go() passed to load(), "C:\RELEASE\args", as the program
    // printed it.
    EXPECT_EQ(run.text_row(1, 13), "C:\\RELEASE\\ar");
}

}  // namespace
}  // namespace pc
