// The viewer on the assembled PC, run headless with a key script: what the
// frame trace, the text memory, the DAC and the devices show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"

namespace {

struct TraceFrame {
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

struct ViewerRun {
    pc::Pc pc;
    int exit_code = -1;
    std::vector<TraceFrame> frames;

    void go(const std::string& keys, double max_seconds = 40) {
        pc::PcOptions options;
        options.headless = true;
        options.keys = keys;
        options.max_seconds = max_seconds;
        // ctest runs the cases side by side: one file per process
        options.trace_path = testing::TempDir() + "kestraline_trace_" + std::to_string(getpid()) + ".txt";
        char name[] = "KESTRALINE";
        char* argv[] = {name, nullptr};
        exit_code = pc::run_headless(pc, options, dos_main, 1, argv);
        std::ifstream in(options.trace_path);
        std::string line;
        while (std::getline(in, line)) {
            TraceFrame f{};
            unsigned long long number;
            if (std::sscanf(line.c_str(), "F%llu t=%lf start=%u preset=%u split=%u", &number, &f.t_ms, &f.start,
                            &f.preset, &f.split) == 5)
                frames.push_back(f);
        }
        std::remove(options.trace_path.c_str());
    }

    std::vector<TraceFrame> view() const {
        std::vector<TraceFrame> out;
        for (const auto& f : frames)
            if (f.split == 383) out.push_back(f);
        return out;
    }

    // The moves of the view as runs of equal steps: (scan lines a frame, frames).
    std::vector<std::pair<int, int>> moves() const {
        std::vector<std::pair<int, int>> out;
        const auto v = view();
        for (size_t i = 1; i < v.size(); ++i) {
            const int d = v[i].top() - v[i - 1].top();
            if (d == 0) continue;
            const bool goes_on = !out.empty() && out.back().first == d && v[i - 1].top() - v[i - 2].top() == d;
            if (goes_on)
                ++out.back().second;
            else
                out.push_back({d, 1});
        }
        return out;
    }
};

struct Glide {
    const char* name;
    const char* keys;
    std::vector<std::pair<int, int>> moves;   // frames 0: the key was held, checked by range
    int held_rows_min, held_rows_max;
};
struct GlideOnPc : ::testing::TestWithParam<Glide> {};

TEST_P(GlideOnPc, TheViewMovesByEqualStepsEveryFrameAndNeverBack) {
    const Glide& c = GetParam();
    ViewerRun run;
    run.go(c.keys);
    EXPECT_EQ(run.exit_code, 0);
    const auto moves = run.moves();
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

// A held key scrolls 1000 ms: 70 frames, 17 rows and a part begun.
INSTANTIATE_TEST_SUITE_P(
    Keys, GlideOnPc,
    ::testing::Values(
        Glide{"HeldDown", "wait:3500 down:1000 wait:1000 esc", {{4, 0}}, 17, 18},
        Glide{"HeldGreyDown", "wait:3500 grey-down:1000 wait:1000 esc", {{4, 0}}, 17, 18},
        Glide{"TappedDown", "wait:3500 down:20 wait:500 grey-down:20 wait:500 esc", {{4, 4}, {4, 4}}, 0, 0},
        Glide{"DownTappedForTwoRows", "wait:3500 down:100 wait:500 esc", {{4, 8}}, 0, 0},
        Glide{"PgDnThenPgUp", "wait:3500 pgdn wait:1500 pgup wait:1500 esc", {{8, 48}, {-8, 48}}, 0, 0},
        Glide{"EndThenHome", "wait:3500 end wait:4000 home wait:4000 esc", {{8, 218}, {-8, 218}}, 0, 0},
        Glide{"EndThenHeldUp", "wait:3500 grey-end wait:4000 up:1000 wait:500 esc", {{8, 218}, {-4, 0}}, 17, 18},
        Glide{"EscDuringAPageDoesNothing", "wait:3500 pgdn wait:100 esc wait:1500 down:20 wait:500 esc",
              {{8, 48}, {4, 4}}, 0, 0},
        Glide{"PgDnFrom100MovesNineRows",
              "wait:3500 pgdn wait:1000 pgdn wait:1000 pgdn wait:1000 pgdn wait:1000 down:20 wait:300 down:20 "
              "wait:300 down:20 wait:300 down:20 wait:300 pgdn wait:1000 pgdn wait:1000 esc",
              {{8, 48}, {8, 48}, {8, 48}, {8, 48}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {8, 18}}, 0, 0},
        Glide{"PgUpFrom10MovesTenRows",
              "wait:3500 end wait:4000 pgup wait:1000 pgup wait:1000 pgup wait:1000 pgup wait:1000 up:20 wait:300 "
              "up:20 wait:300 up:20 wait:300 pgup wait:1000 pgup wait:1000 esc",
              {{8, 218}, {-8, 48}, {-8, 48}, {-8, 48}, {-8, 48}, {-4, 4}, {-4, 4}, {-4, 4}, {-8, 20}}, 0, 0},
        Glide{"UpAndHomeAtTheTop", "wait:3500 up:500 home pgup grey-home wait:500 esc", {}, 0, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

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
    EXPECT_EQ(bounce, expected);   // set_split_line(400), then 95 frames of the bounce

    const uint8_t* text = run.pc.vga.text();
    EXPECT_EQ(0, std::memcmp(text, end_screen, END_SCREEN_BYTES));
    EXPECT_EQ(run.pc.vga.shown_start_address(), 0);
    EXPECT_EQ(run.pc.video_bios.cursor_row(), 8);
    EXPECT_EQ(run.pc.video_bios.cursor_column(), 0);
    EXPECT_TRUE(run.pc.bios_keyboard.empty());
    EXPECT_EQ(run.pc.machine.vector(0x1C), nullptr);   // the player's tick handler is gone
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
    EXPECT_GT(look.lively, look.looks / 2) << look.lively << " of " << look.looks;   // notes most of the time
    EXPECT_GE(look.mirrored, look.looks - 1);  // a look may fall between the two halves of a draw
    EXPECT_EQ(look.edges_kept, look.looks);
    EXPECT_EQ(look.violet, look.looks);
}

}  // namespace
