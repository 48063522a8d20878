// The viewer on the assembled PC, run headless with a key script: what the
// frame trace, the text memory, the DAC and the devices show. Every test
// runs twice: on the native program and, with the suffix .dos, on
// KESTRAL.EXE in the emulated CPU (KESTRAL_EXE names it). Both builds are
// then compared with each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/timer_tick.h"
#include "cpu/dos_cpu.h"
#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"
#include "video/vga_timing.h"

namespace {

struct TraceFrame {
    uint64_t number;
    double t_ms;
    unsigned start, preset, split;
    int top() const { return static_cast<int>(16 * (start / 80) + preset); }
};

// Moments at which a test looks at the machine while the program runs.
struct Probe {
    pc::Machine* machine = nullptr;
    int slot = -1;
    pc::Nanoseconds every = 0, until = 0;
    void (*look)(void* context) = nullptr;
    void* context = nullptr;
    static void fire(void* self, pc::Nanoseconds when) {
        auto& p = *static_cast<Probe*>(self);
        p.look(p.context);
        if (when + p.every <= p.until) p.machine->arm_event(p.slot, when + p.every);
    }
};

// The DOS build, as the environment names it; empty: the native program.
std::string dos_executable() {
    const char* path = std::getenv("KESTRAL_EXE");
    return path ? path : "";
}

// The program entry that runs KESTRAL.EXE on the machine.
std::vector<uint8_t> exe_bytes;
// The whole-program tests run KESTRAL.EXE with the CPU's own time below what
// a frame shows; at the default pace of 5 million a second long glides
// (End, Home, PgDn) lose frames: one row's work of the -m16 code takes
// longer than a frame there (NativeAgainstDos compares that pace too).
constexpr uint64_t kTimelessPace = 1'000'000'000;
uint64_t exe_pace = kTimelessPace;
bool exe_skips_polling = true;
uint16_t exe_tick_vector[2];                     // INT 1Ch's offset and segment as the program left them
uint64_t exe_instructions = 0, exe_skipped = 0;  // of the last run
int run_exe(int argc, char** argv) {
    pc::DosCpu dos(*pc::bound_machine(), exe_pace);
    dos.set_polling_skips(exe_skips_polling);
    std::string tail, error;
    for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
    if (!dos.load(exe_bytes.data(), exe_bytes.size(), "C:\\RELEASE\\KESTRAL.EXE", tail, error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    const int code = dos.run();
    exe_tick_vector[0] = dos.cpu().read16(0x1C * 4);
    exe_tick_vector[1] = dos.cpu().read16(0x1C * 4 + 2);
    exe_instructions = dos.cpu().instructions();
    exe_skipped = dos.skipped_instructions();
    return code;
}

// OPL register writes (address and value) in order, and when each came.
struct OplRecorder {
    pc::PortHandlers adlib;
    const pc::Machine* machine = nullptr;
    uint8_t address = 0;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    std::vector<pc::Nanoseconds> times;
    static uint8_t in(void* self, uint16_t port) {
        auto& r = *static_cast<OplRecorder*>(self);
        return r.adlib.in(r.adlib.device, port);
    }
    static void out(void* self, uint16_t port, uint8_t value) {
        auto& r = *static_cast<OplRecorder*>(self);
        if (port == 0x388)
            r.address = value;
        else {
            r.writes.emplace_back(r.address, value);
            r.times.push_back(r.machine->now());
        }
        r.adlib.out(r.adlib.device, port, value);
    }
};

struct ViewerRun {
    pc::Pc pc;
    int exit_code = -1;
    std::vector<TraceFrame> frames;
    std::vector<std::string> trace_lines;
    OplRecorder opl;
    std::string exe = dos_executable();

    ViewerRun() : ViewerRun(dos_executable()) {}
    explicit ViewerRun(std::string executable) : exe(std::move(executable)) {
        opl.adlib = pc.machine.port_handlers(0x388);
        opl.machine = &pc.machine;
        pc.machine.map_ports(0x388, 0x389, pc::PortHandlers{OplRecorder::in, OplRecorder::out, &opl});
    }

    // The player's tick handler is gone from INT 1Ch when the program ends.
    bool tick_vector_restored() const {
        if (exe.empty()) return pc.machine.vector(0x1C) == nullptr;
        return exe_tick_vector[1] == pc::kRomSegment;
    }

    void go(const std::string& keys, double max_seconds = 40) {
        pc::PcOptions options;
        options.headless = true;
        options.keys = keys;
        options.max_seconds = max_seconds;
        // ctest runs the cases side by side: one file per process
        options.trace_path = testing::TempDir() + "kestraline_trace_" + std::to_string(getpid()) + ".txt";
        char name[] = "KESTRALINE";
        char* argv[] = {name, nullptr};
        if (exe.empty()) {
            exit_code = pc::run_headless(pc, options, dos_main, 1, argv);
        } else {
            std::ifstream file(exe, std::ios::binary);
            exe_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            EXPECT_FALSE(exe_bytes.empty()) << exe;
            exit_code = pc::run_headless(pc, options, run_exe, 1, argv);
        }
        std::ifstream in(options.trace_path);
        std::string line;
        while (std::getline(in, line)) {
            trace_lines.push_back(line);
            TraceFrame f{};
            unsigned long long number;
            if (std::sscanf(line.c_str(), "F%llu t=%lf start=%u preset=%u split=%u", &number, &f.t_ms, &f.start,
                            &f.preset, &f.split) == 5) {
                f.number = number;
                frames.push_back(f);
            }
        }
        std::remove(options.trace_path.c_str());
    }

    std::vector<TraceFrame> view() const {
        std::vector<TraceFrame> out;
        for (const auto& f : frames)
            if (f.split == 383) out.push_back(f);
        return out;
    }

    // The moves of the view as runs of equal steps: (scan lines a frame,
    // frames). A frame that stands still inside a run, because the timer
    // tick's handler covered the retrace the move waited for, does not end
    // the run; such frames are counted in `stalls`.
    std::vector<std::pair<int, int>> moves(int* stalls = nullptr) const {
        std::vector<std::pair<int, int>> out;
        const auto v = view();
        auto step = [&v](size_t i) { return i == 0 ? 0 : v[i].top() - v[i - 1].top(); };
        for (size_t i = 1; i < v.size(); ++i) {
            const int d = step(i);
            if (d == 0) continue;
            bool goes_on = !out.empty() && out.back().first == d && step(i - 1) == d;
            if (!goes_on && !out.empty() && out.back().first == d && i >= 2 && step(i - 1) == 0 && step(i - 2) == d &&
                tick_covered_retrace_before(v[i - 2].number)) {
                goes_on = true;
                if (stalls) ++*stalls;
            }
            if (goes_on)
                ++out.back().second;
            else
                out.push_back({d, 1});
        }
        return out;
    }

    // The music's tick handler (its AdLib register writes with the delays
    // they need) ran over the whole vertical retrace ahead of frame
    // `number`: the tick came before the retrace began and the handler's
    // last write after it ended. With IF clear all along, a program that
    // polls for the start of that retrace sees the next one, a frame later,
    // as on a PC. (Only the handler writes the AdLib while the view moves.)
    bool tick_covered_retrace_before(uint64_t number) const {
        namespace vga = pc::vga;
        const uint64_t frame_dot = number * vga::kDotsPerFrame;
        const pc::Nanoseconds begins =
            vga::ns_at_dot(frame_dot - (vga::kLinesPerFrame - vga::kRetraceStartLine) * vga::kDotsPerLine);
        const pc::Nanoseconds ends =
            vga::ns_at_dot(frame_dot - (vga::kLinesPerFrame - vga::kRetraceEndLine) * vga::kDotsPerLine);
        uint64_t n = 1;
        while (pc::tick_time(n + 1) <= begins) ++n;
        pc::Nanoseconds last = 0;
        for (pc::Nanoseconds t : opl.times)
            if (t >= pc::tick_time(n) && t < pc::tick_time(n + 1)) last = t;
        return last >= ends;
    }
};

struct Glide {
    const char* name;
    const char* keys;
    std::vector<std::pair<int, int>> moves;  // frames 0: the key was held, checked by range
    int held_rows_min, held_rows_max;
    int stalls = 0;  // frames a tick's handler held the move up (moves())
};
struct GlideOnPc : ::testing::TestWithParam<Glide> {};

TEST_P(GlideOnPc, TheViewMovesByEqualStepsEveryFrameAndNeverBack) {
    const Glide& c = GetParam();
    ViewerRun run;
    run.go(c.keys);
    EXPECT_EQ(run.exit_code, 0);
    int stalls = 0;
    const auto moves = run.moves(&stalls);
    EXPECT_EQ(stalls, c.stalls);
    ASSERT_EQ(moves.size(), c.moves.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].first, c.moves[i].first) << i;
        if (c.moves[i].second) {
            EXPECT_EQ(moves[i].second, c.moves[i].second) << i;
        } else {
            const int rows = moves[i].second * std::abs(moves[i].first) / 16;
            EXPECT_EQ(moves[i].second % (16 / std::abs(moves[i].first)), 0);
            EXPECT_GE(rows, c.held_rows_min);
            EXPECT_LE(rows, c.held_rows_max);
        }
    }
    // between moves the view rests on whole rows of the release screen
    for (const auto& f : run.view()) {
        ASSERT_GE(f.start, 80u);
        ASSERT_LE(f.start, 80u * 110);
    }
}

// A held key scrolls 1000 ms: 70 frames, 17 rows and a part begun. In the
// glides up from the end the tick at 9886.57 ms runs its handler (AdLib
// writes until 9886.92 ms) over the retrace of 9886.59-9886.65 ms that the
// row move waits for, and PgUp meets the same at 10985.1 ms: the view stands
// one frame there, on both builds, as it would on a PC.
INSTANTIATE_TEST_SUITE_P(
    Keys, GlideOnPc,
    ::testing::Values(
        Glide{"HeldDown", "wait:3500 down:1000 wait:1000 esc", {{4, 0}}, 17, 18},
        Glide{"HeldGreyDown", "wait:3500 grey-down:1000 wait:1000 esc", {{4, 0}}, 17, 18},
        Glide{"TappedDown", "wait:3500 down:20 wait:500 grey-down:20 wait:500 esc", {{4, 4}, {4, 4}}, 0, 0},
        Glide{"DownTappedForTwoRows", "wait:3500 down:100 wait:500 esc", {{4, 8}}, 0, 0},
        Glide{"PgDnThenPgUp", "wait:3500 pgdn wait:1500 pgup wait:1500 esc", {{8, 48}, {-8, 48}}, 0, 0},
        Glide{"EndThenHome", "wait:3500 end wait:4000 home wait:4000 esc", {{8, 218}, {-8, 218}}, 0, 0, 1},
        Glide{"EndThenHeldUp", "wait:3500 grey-end wait:4000 up:1000 wait:500 esc", {{8, 218}, {-4, 0}}, 17, 18},
        Glide{"EscDuringAPageDoesNothing",
              "wait:3500 pgdn wait:100 esc wait:1500 down:20 wait:500 esc",
              {{8, 48}, {4, 4}},
              0,
              0},
        Glide{"PgDnFrom100MovesNineRows",
              "wait:3500 pgdn wait:1000 pgdn wait:1000 pgdn wait:1000 pgdn wait:1000 down:20 wait:300 down:20 "
              "wait:300 down:20 wait:300 down:20 wait:300 pgdn wait:1000 pgdn wait:1000 esc",
              {{8, 48}, {8, 48}, {8, 48}, {8, 48}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {8, 18}},
              0,
              0},
        Glide{"PgUpFrom10MovesTenRows",
              "wait:3500 end wait:4000 pgup wait:1000 pgup wait:1000 pgup wait:1000 pgup wait:1000 up:20 wait:300 "
              "up:20 wait:300 up:20 wait:300 pgup wait:1000 pgup wait:1000 esc",
              {{8, 218}, {-8, 48}, {-8, 48}, {-8, 48}, {-8, 48}, {-4, 4}, {-4, 4}, {-4, 4}, {-8, 20}},
              0,
              0,
              2},
        Glide{"UpAndHomeAtTheTop", "wait:3500 up:500 home pgup grey-home wait:500 esc", {}, 0, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The largest release a viewer holds, packed by kestraline pack
// (viewer/pack/tests/big_release.py): 203 rows, whose End glide ends with
// release row 179 on top (display start 80 x 180), and a module of 50
// patterns (59,187 bytes), pattern p playing note p + 1 on channel 1 for one
// tick. It runs with the .dos cases.
TEST(PackedOnPc, TheLargestScreenGlidesToRow179AndEveryPatternIsHeard) {
    if (dos_executable().empty()) GTEST_SKIP() << "runs with KESTRAL_EXE";
    ViewerRun run(PACKED_BIG_EXE);
    run.go("wait:3500 end wait:6500 home wait:6500 esc");
    EXPECT_EQ(run.exit_code, 0);
    int stalls = 0;
    const std::vector<std::pair<int, int>> glides{{8, 179 * 2}, {-8, 179 * 2}};
    EXPECT_EQ(run.moves(&stalls), glides);
    EXPECT_EQ(stalls, 0);
    unsigned highest = 0;
    for (const auto& f : run.view()) highest = std::max(highest, f.start);
    EXPECT_EQ(highest, 80u * 180);
    // Channel 1's notes: the F-number low byte (A0h) and block with key on (B0h).
    constexpr uint8_t kFrequencyLow = 0xA0, kKeyBlock = 0xB0, kKeyOn = 0x20;
    std::set<std::pair<uint8_t, uint8_t>> notes;
    uint8_t low = 0;
    for (const auto& [reg, value] : run.opl.writes) {
        if (reg == kFrequencyLow) low = value;
        if (reg == kKeyBlock && (value & kKeyOn)) notes.insert({low, value});
    }
    EXPECT_EQ(notes.size(), 50u) << "one note for each pattern";
}

struct ExitOnPc : ::testing::Test {
    ViewerRun run;
};

TEST_F(ExitOnPc, TheEndScreenBouncesInAndStaysAtTheTopWithNothingTypedLeft) {
    run.go("wait:3500 esc a b c wait:500 d e f wait:1000 g h i j k wait:2000 l m n o p");
    EXPECT_EQ(run.exit_code, 0);

    // the split line of the frames after the exit's mode set
    std::vector<unsigned> bounce;
    for (const auto& f : run.frames)
        if (f.start == 4096 && f.split != 1023) bounce.push_back(f.split);
    const std::vector<unsigned> expected = {
        400, 400, 399, 397, 394, 390, 385, 379, 372, 364, 355, 345, 334, 322, 309, 295, 280, 264, 247, 229,
        210, 190, 169, 147, 124, 100, 75,  49,  22,  0,   19,  37,  54,  70,  85,  99,  112, 124, 135, 145,
        154, 162, 169, 175, 180, 184, 187, 189, 190, 190, 189, 187, 184, 180, 175, 169, 162, 154, 145, 135,
        124, 112, 99,  85,  70,  54,  37,  19,  0,   0,   11,  21,  30,  38,  45,  51,  56,  60,  63,  65,
        66,  66,  65,  63,  60,  56,  51,  45,  38,  30,  21,  11,  0,   0,   3,   5};
    EXPECT_EQ(bounce, expected);  // set_split_line(400), then 95 frames of the bounce

    const uint8_t* text = run.pc.vga.text();
    EXPECT_EQ(0, std::memcmp(text, end_screen, END_SCREEN_BYTES));
    EXPECT_EQ(run.pc.vga.shown_start_address(), 0);
    EXPECT_EQ(run.pc.video_bios.cursor_row(), 8);
    EXPECT_EQ(run.pc.video_bios.cursor_column(), 0);
    EXPECT_TRUE(run.pc.bios_keyboard.empty());
    EXPECT_TRUE(run.tick_vector_restored());
}

TEST_F(ExitOnPc, TheStatusBarSlidesInAndOutOneScanLineAStep) {
    run.go("wait:3500 esc");
    std::vector<unsigned> splits;
    for (const auto& f : run.frames)
        if (f.start == 80 && (splits.empty() || splits.back() != f.split)) splits.push_back(f.split);
    std::vector<unsigned> expected = {1023};
    for (unsigned v = 399; v >= 383; --v) expected.push_back(v);
    for (unsigned v = 384; v <= 400; ++v) expected.push_back(v);
    EXPECT_EQ(splits, expected);
}

struct ViewLook {
    pc::Pc* pc;
    int looks = 0, lively = 0, mirrored = 0, edges_kept = 0, violet = 0;
    static void look(void* self) {
        auto& v = *static_cast<ViewLook*>(self);
        const uint8_t* row = v.pc->vga.text();
        ++v.looks;
        bool lively = false, mirrored = true;
        for (int c = 1; c <= 9; ++c) {
            lively |= row[2 * c] != 0x20;
            mirrored &= row[2 * c] == row[2 * (79 - c)] && row[2 * c + 1] == row[2 * (79 - c) + 1];
        }
        v.lively += lively;
        v.mirrored += mirrored;
        v.edges_kept += std::memcmp(row, status_bar, 2) == 0 && std::memcmp(row + 158, status_bar + 158, 2) == 0;
        const uint8_t* blue = v.pc->vga.dac_entry(1);
        v.violet += blue[0] == 8 && blue[1] == 4 && blue[2] == 15;
    }
};

TEST(ViewOnPc, TheActivityBarFollowsTheMusicAtBothEnds) {
    ViewerRun run;
    ViewLook look{&run.pc};
    Probe probe{&run.pc.machine, -1, 97 * pc::kNsPerMs, 12000 * pc::kNsPerMs, ViewLook::look, &look};
    probe.slot = run.pc.machine.add_event(Probe::fire, &probe);
    run.pc.machine.arm_event(probe.slot, 4000 * pc::kNsPerMs);
    run.go("wait:12500 esc");
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GT(look.looks, 80);
    EXPECT_GT(look.lively, look.looks / 2) << look.lively << " of " << look.looks;  // notes most of the time
    EXPECT_GE(look.mirrored, look.looks - 1);  // a look may fall between the two halves of a draw
    EXPECT_EQ(look.edges_kept, look.looks);
    EXPECT_EQ(look.violet, look.looks);
}

// What a run leaves: text memory, DAC, cursor (BIOS and CRTC) and the
// keystrokes left in the type-ahead buffer.
std::vector<uint8_t> final_state(ViewerRun& run) {
    std::vector<uint8_t> state(run.pc.vga.text(), run.pc.vga.text() + TEXT_MEMORY_BYTES);
    for (int i = 0; i < 256; ++i) state.insert(state.end(), run.pc.vga.dac_entry(i), run.pc.vga.dac_entry(i) + 3);
    state.push_back(static_cast<uint8_t>(run.pc.video_bios.cursor_row()));
    state.push_back(static_cast<uint8_t>(run.pc.video_bios.cursor_column()));
    for (uint8_t reg : {uint8_t{0x0A}, uint8_t{0x0B}, uint8_t{0x0E}, uint8_t{0x0F}})
        state.push_back(run.pc.vga.crtc(reg));
    while (!run.pc.bios_keyboard.empty()) {
        const uint16_t k = run.pc.bios_keyboard.take();
        state.push_back(static_cast<uint8_t>(k));
        state.push_back(static_cast<uint8_t>(k >> 8));
    }
    return state;
}

// The trace's values in order, each run of equal frames once.
std::vector<std::string> trace_values(const ViewerRun& run) {
    std::vector<std::string> out;
    for (const std::string& line : run.trace_lines) {
        const std::string values = line.substr(line.find(" start="));
        if (out.empty() || out.back() != values) out.push_back(values);
    }
    return out;
}

// At the default pace the CPU's own time between the exit's BIOS mode set
// and the end screen's start address (clearing the screen, the cursor call)
// can span the start of a retrace: that one frame shows the registers as
// the mode set left them (start 0, no split) over the cleared screen. The
// native program, without CPU time, never shows it; it is dropped there.
std::vector<std::string> without_exit_mode_set_frame(std::vector<std::string> values) {
    const std::string mode_set = " start=0 preset=0 split=1023", end_screen = " start=4096 ";
    for (size_t i = 1; i + 1 < values.size(); ++i)
        if (values[i] == mode_set && values[i + 1].rfind(end_screen, 0) == 0)
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
    return values;
}

const char* const kCompareScripts[] = {
    "wait:3500 end wait:4000 esc",
    "wait:3500 esc a b c wait:500 d e f wait:1000 g h i j k wait:2000 l m n o p",
    "wait:3500 pgdn wait:1000 down:20 wait:300 up:20 wait:300 home wait:3000 esc",
};

// The same key script on the native program and on KESTRAL.EXE. With the
// CPU at a billion instructions a second its own time stays below what a
// frame shows, so every trace line and OPL write matches. At the default
// pace the CPU's time moves frames (the start-up fades alone take about
// 230 ms of instructions) and the music plays on for as long: there the
// trace's values are compared in order, without their frames (and the
// one frame without_exit_mode_set_frame() names), and the final state exactly.
TEST(NativeAgainstDos, SameFramesOplWritesAndFinalState) {
    const std::string exe = dos_executable();
    if (exe.empty()) GTEST_SKIP() << "runs with KESTRAL_EXE";
    for (const char* keys : kCompareScripts) {
        ViewerRun native("");
        native.go(keys);
        ViewerRun fast(exe);
        fast.go(keys);
        exe_pace = pc::kDefaultInstructionsPerSecond;
        ViewerRun paced(exe);
        paced.go(keys);
        exe_pace = kTimelessPace;

        EXPECT_EQ(native.exit_code, 0) << keys;
        EXPECT_EQ(fast.exit_code, 0) << keys;
        EXPECT_EQ(paced.exit_code, 0) << keys;
        ASSERT_FALSE(native.trace_lines.empty());
        EXPECT_EQ(fast.trace_lines, native.trace_lines) << keys;
        EXPECT_GT(native.opl.writes.size(), 1000u) << keys;
        EXPECT_TRUE(fast.opl.writes == native.opl.writes)
            << keys << ": " << fast.opl.writes.size() << " against " << native.opl.writes.size() << " OPL writes";
        const std::vector<uint8_t> state = final_state(native);
        EXPECT_TRUE(final_state(fast) == state) << keys;
        EXPECT_EQ(without_exit_mode_set_frame(trace_values(paced)), trace_values(native)) << keys;
        EXPECT_TRUE(final_state(paced) == state) << keys;
    }
}

// Skipped polling rounds (pc/cpu/polling_loop.h) move the instruction
// count and the clock as running them would: at the default pace, where
// the viewer spends most instructions waiting for the retrace, the run
// with skips and the run without show the same trace, to the frame, the
// same OPL writes and the same final state.
TEST(NativeAgainstDos, SkippedPollingRoundsChangeNothing) {
    const std::string exe = dos_executable();
    if (exe.empty()) GTEST_SKIP() << "runs with KESTRAL_EXE";
    // Each script with the skips and without. The retrace waits and the
    // idle key loop's rounds (INs, the flush, bytes written back as they
    // were) are most of each run (69-86%): the comparison is of skipped rounds.
    for (const char* keys : kCompareScripts) {
        SCOPED_TRACE(keys);
        exe_pace = pc::kDefaultInstructionsPerSecond;
        ViewerRun skipping(exe);
        skipping.go(keys);
        EXPECT_GT(exe_skipped, exe_instructions / 2) << exe_skipped << " of " << exe_instructions;
        exe_skips_polling = false;
        ViewerRun every_round(exe);
        every_round.go(keys);
        exe_skips_polling = true;
        exe_pace = kTimelessPace;
        EXPECT_EQ(skipping.exit_code, 0);
        ASSERT_FALSE(skipping.trace_lines.empty());
        EXPECT_EQ(skipping.trace_lines, every_round.trace_lines);
        EXPECT_TRUE(skipping.opl.writes == every_round.opl.writes);
        EXPECT_TRUE(skipping.opl.times == every_round.opl.times) << "each OPL write at the same nanosecond";
        EXPECT_TRUE(final_state(skipping) == final_state(every_round));
    }
}

}  // namespace
