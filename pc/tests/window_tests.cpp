// The window front end on SDL's offscreen driver: host keys reach the PC
// as set 1 codes, closing the window ends the program, frames keep pace
// with the wall clock and the display, recordings are those of a headless
// run, the final screen stays after the program, and the SDL key table.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets.h"
#include "demo/pc_demo.h"
#include "frontend/headless.h"
#include "frontend/sdl_keys.h"
#include "frontend/window.h"
#include "pc.h"

namespace pc {
namespace {

// SDL draws into memory; no GL driver to load (and leak) in a test.
void use_offscreen_display() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}
PcOptions silent_window() {
    PcOptions options;
    options.mute = true;
    return options;
}

std::vector<uint8_t> bytes_seen;
unsigned ticks = 0;

void push_key(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

// The "user": presses and lets go of Down, then closes the window.
void user_at_tick() {
    ++ticks;
    if (ticks == 2) push_key(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    if (ticks == 4) push_key(SDL_KEYUP, SDL_SCANCODE_DOWN);
    if (ticks == 6) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
}

// Polls the keyboard port for ever, noting each new byte.
int polling_program(int, char**) {
    cpu_regs r{};
    r.ax = 0x251C;
    r.vector = user_at_tick;
    int86(0x21, &r);
    uint8_t last = inportb(0x60);
    for (;;) {
        const uint8_t b = inportb(0x60);
        if (b != last) bytes_seen.push_back(b);
        last = b;
    }
}

TEST(Window, KeysArriveAsSet1AndClosingEndsTheProgram) {
    use_offscreen_display();
    Pc pc;
    PcOptions options = silent_window();
    char name[] = "POLL";
    char* argv[] = {name, nullptr};
    WindowStats stats;
    bytes_seen.clear();
    ticks = 0;
    const auto start = std::chrono::steady_clock::now();
    const int code = run_window(pc, options, polling_program, 1, argv, &stats);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bytes_seen, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));
    // Closed at the sixth tick (330 ms), taken at the next frame.
    const double virtual_s = static_cast<double>(pc.machine.now()) / kNsPerSecond;
    EXPECT_GT(virtual_s, 0.32);
    EXPECT_LT(virtual_s, 0.36);
    EXPECT_GT(wall, virtual_s - 0.02);  // held to the wall clock
    EXPECT_GE(stats.frames_shown, 1u);
    // Every frame is shown, like the one on view, or dropped for a newer
    // one before the display's refresh; no more are shown than it refreshes.
    EXPECT_NEAR(static_cast<double>(stats.frames_shown + stats.frames_unchanged + stats.frames_dropped),
                virtual_s * 70.086, 1.0);
    EXPECT_LE(static_cast<double>(stats.frames_shown), virtual_s * stats.refresh_hz + 1.0);
}

// Each frame's number and a hash of its pixels.
struct FrameHashes {
    std::vector<std::pair<uint64_t, uint64_t>> frames;
    static bool begin(void*, const FrameInfo&) { return true; }
    static void end(void* self, const FrameInfo& f, const uint32_t* pixels) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a over the pixels
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
        static_cast<FrameHashes*>(self)->frames.push_back({f.number, h});
    }
    FrameSink sink() { return FrameSink{begin, end, this}; }
};

TEST(Window, ShowsTheSameFramesAsHeadless) {
    use_offscreen_display();
    char name[] = "PCDEMO";
    char* argv[] = {name, nullptr};
    FrameHashes headless, window;
    {
        Pc pc;
        const FrameSink sink = headless.sink();
        pc.vga.set_frame_sink(&sink);
        ASSERT_EQ(run_program(pc.machine, pc_demo_main, 1, argv), 0);
        pc.vga.set_frame_sink(nullptr);
    }
    {
        Pc pc;
        const PcOptions options = silent_window();
        const FrameSink observer = window.sink();
        ASSERT_EQ(run_window(pc, options, pc_demo_main, 1, argv, nullptr, &observer), 0);
    }
    ASSERT_GT(headless.frames.size(), 200u);  // about 3 s of the demo
    EXPECT_EQ(window.frames, headless.frames);
}

std::string file_bytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// --trace, --shot, --wav and a lossless --video in the window: of what it
// showed and played, the same files as a headless run makes.
TEST(Window, RecordsWhatItShowedAsHeadlessDoes) {
    use_offscreen_display();
    char name[] = "PCDEMO";
    char* argv[] = {name, nullptr};
    std::string files[2][4];
    for (const bool headless : {true, false}) {
        const std::string base =
            ::testing::TempDir() + "window_rec_" + std::to_string(getpid()) + (headless ? "_headless" : "_window");
        PcOptions options = silent_window();
        options.headless = headless;
        options.trace_path = base + ".trace";
        options.shots.push_back(Shot{1500, base + ".png"});
        options.wav_path = base + ".wav";
        options.video_path = base + ".mkv";
        Pc pc;
        ASSERT_EQ(headless ? run_headless(pc, options, pc_demo_main, 1, argv)
                           : run_window(pc, options, pc_demo_main, 1, argv),
                  0);
        const std::string paths[4] = {options.trace_path, options.shots[0].path, options.wav_path, options.video_path};
        for (int i = 0; i < 4; ++i) {
            files[headless][i] = file_bytes(paths[i]);
            std::remove(paths[i].c_str());
        }
    }
    const char* what[4] = {"trace", "shot", "WAV", "video"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(files[0][i].size(), 1000u) << what[i];
        EXPECT_TRUE(files[0][i] == files[1][i]) << what[i];
    }
}

// A new character in the top left corner at every vertical retrace, for a second.
int changing_every_frame(int, char**) {
    for (int frame = 0; frame < 70; ++frame) {
        while (inportb(0x3DA) & 8) {
        }
        while (!(inportb(0x3DA) & 8)) {
        }
        cpu_regs r{};
        r.ax = static_cast<uint16_t>(0x0900 | ('A' + frame % 26));
        r.bx = 0x0F;
        r.cx = 1;
        int86(0x10, &r);
    }
    return 0;
}

TEST(Window, PresentsTheNewestFrameAtEachRefresh) {
    use_offscreen_display();
    Pc pc;
    PcOptions options = silent_window();
    char name[] = "FRAMES";
    char* argv[] = {name, nullptr};
    WindowStats stats;
    ASSERT_EQ(run_window(pc, options, changing_every_frame, 1, argv, &stats), 0);
    const double seconds = static_cast<double>(pc.machine.now()) / kNsPerSecond;
    ASSERT_GT(stats.refresh_hz, 0);
    // 70 new frames a second; the display takes as many as it refreshes
    // (the offscreen display counts as 60 Hz), the rest are dropped.
    EXPECT_LE(static_cast<double>(stats.frames_shown), seconds * stats.refresh_hz + 2.0);
    EXPECT_NEAR(static_cast<double>(stats.frames_shown + stats.frames_dropped + stats.frames_unchanged),
                seconds * 70.086, 2.0);
    if (stats.refresh_hz < 70) {
        EXPECT_GE(static_cast<double>(stats.frames_dropped), seconds * (70 - stats.refresh_hz) - 2.0);
    }
}

// ---- the final screen after the program ----

bool end_screen_program_done = false;

// Leaves the viewer's end screen as its exit does: the cells through the
// video BIOS, the cursor below the credit line.
int end_screen_program(int, char**) {
    cpu_regs r{};
    for (int cell = 0; cell < static_cast<int>(END_SCREEN_BYTES / 2); ++cell) {
        r = cpu_regs{};
        r.ax = 0x0200;  // set cursor position
        r.dx = static_cast<uint16_t>((cell / 80) << 8 | (cell % 80));
        int86(0x10, &r);
        r = cpu_regs{};
        r.ax = static_cast<uint16_t>(0x0900 | end_screen[2 * cell]);  // character and attribute
        r.bx = end_screen[2 * cell + 1];
        r.cx = 1;
        int86(0x10, &r);
    }
    r = cpu_regs{};
    r.ax = 0x0200;
    r.dx = 8 << 8;
    int86(0x10, &r);
    end_screen_program_done = true;
    return 0;
}

// The frames after the program, and the user who ends the wait after
// kFramesBeforeUser of them.
struct AfterExit {
    static constexpr int kFramesBeforeUser = 40;  // about 0.57 s
    Uint32 event_type = SDL_KEYDOWN;
    std::vector<std::vector<uint32_t>> frames;
    static bool begin(void*, const FrameInfo&) { return true; }
    static void end(void* self, const FrameInfo&, const uint32_t* pixels) {
        auto& a = *static_cast<AfterExit*>(self);
        if (!end_screen_program_done) return;
        a.frames.emplace_back(pixels, pixels + kScreenWidth * kScreenHeight);
        if (a.frames.size() != kFramesBeforeUser) return;
        SDL_Event e{};
        e.type = a.event_type;
        e.key.keysym.scancode = SDL_SCANCODE_SPACE;
        SDL_PushEvent(&e);
    }
    FrameSink sink() { return FrameSink{begin, end, this}; }
};

bool lit(const std::vector<uint32_t>& frame, int first_line, int last_line) {
    for (int y = first_line; y <= last_line; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (frame[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] != 0) return true;
    return false;
}

class FinalScreen : public ::testing::TestWithParam<Uint32> {};

TEST_P(FinalScreen, StaysOnViewWithThePromptUntilAKeyOrTheCloseBox) {
    use_offscreen_display();
    Pc pc;
    PcOptions options = silent_window();
    options.hold_final_screen = true;
    char name[] = "VIEW";
    char* argv[] = {name, nullptr};
    AfterExit after;
    after.event_type = GetParam();
    end_screen_program_done = false;
    const FrameSink observer = after.sink();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_window(pc, options, end_screen_program, 1, argv, nullptr, &observer), 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The user's key or close ended it, at once.
    ASSERT_GE(after.frames.size(), static_cast<size_t>(AfterExit::kFramesBeforeUser));
    EXPECT_LE(after.frames.size(), static_cast<size_t>(AfterExit::kFramesBeforeUser + 2));
    EXPECT_GT(wall, AfterExit::kFramesBeforeUser / 70.086 - 0.02);
    // Logo (rows 1-5) and credit line (row 7) on view all the time, and
    // below them the DOS prompt in row 9, its cursor after it.
    const std::vector<uint32_t>& first = after.frames.front();
    const auto logo_and_credit_end = first.begin() + 8 * 16 * kScreenWidth;
    ASSERT_TRUE(lit(first, 16, 16 * 6 - 1));
    ASSERT_TRUE(lit(first, 16 * 7, 16 * 8 - 1));
    for (const std::vector<uint32_t>& f : after.frames)
        ASSERT_TRUE(std::equal(first.begin(), logo_and_credit_end, f.begin()));
    EXPECT_TRUE(lit(after.frames.back(), 16 * 9, 16 * 10 - 1));
    EXPECT_FALSE(lit(after.frames.back(), 16 * 10, kScreenHeight - 1));
    std::string prompt;
    for (int c = 0; c < 11; ++c) prompt += static_cast<char>(pc.vga.text()[(9 * 80 + c) * 2]);
    EXPECT_EQ(prompt, "C:\\RELEASE>");
    EXPECT_EQ(pc.video_bios.cursor_row(), 9);
    EXPECT_EQ(pc.video_bios.cursor_column(), 11);
}

INSTANTIATE_TEST_SUITE_P(Window, FinalScreen, ::testing::Values(SDL_KEYDOWN, SDL_QUIT),
                         [](const auto& case_info) { return case_info.param == SDL_KEYDOWN ? "key" : "close"; });

TEST(SdlKeys, HostKeysAsSet1) {
    struct Row {
        SDL_Scancode sdl;
        ScanKey key;
    };
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, {0x01, false}},  {SDL_SCANCODE_A, {0x1E, false}},
        {SDL_SCANCODE_Z, {0x2C, false}},       {SDL_SCANCODE_0, {0x0B, false}},
        {SDL_SCANCODE_F10, {0x44, false}},     {SDL_SCANCODE_F12, {0x58, false}},
        {SDL_SCANCODE_KP_8, {0x48, false}},    {SDL_SCANCODE_UP, {0x48, true}},
        {SDL_SCANCODE_KP_3, {0x51, false}},    {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
        {SDL_SCANCODE_KP_ENTER, {0x1C, true}}, {SDL_SCANCODE_RCTRL, {0x1D, true}},
        {SDL_SCANCODE_LSHIFT, {0x2A, false}},
    };
    for (const Row& r : rows) {
        ScanKey k;
        ASSERT_TRUE(scan_key_from_sdl(r.sdl, k)) << r.sdl;
        EXPECT_EQ(k, r.key) << r.sdl;
    }
    ScanKey k;
    EXPECT_FALSE(scan_key_from_sdl(SDL_SCANCODE_PRINTSCREEN, k));
    EXPECT_FALSE(scan_key_from_sdl(SDL_SCANCODE_LGUI, k));
}

}  // namespace
}  // namespace pc
