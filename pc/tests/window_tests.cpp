// The window front end on SDL's offscreen driver: host keys reach the PC
// as set 1 codes, closing the window ends the program, frames keep pace
// with the wall clock, and the SDL key table.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "demo/pc_demo.h"
#include "pc.h"
#include "frontend/sdl_keys.h"
#include "frontend/window.h"

namespace pc {
namespace {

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
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);   // no GL driver to load (and leak) in a test
    Pc pc;
    PcOptions options;
    options.mute = true;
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
    EXPECT_GT(wall, virtual_s - 0.02);   // held to the wall clock
    EXPECT_GE(stats.frames_shown, 1u);
    EXPECT_NEAR(static_cast<double>(stats.frames_shown + stats.frames_unchanged), virtual_s * 70.086, 1.0);
}

// Each frame's number and a hash of its pixels.
struct FrameHashes {
    std::vector<std::pair<uint64_t, uint64_t>> frames;
    static bool begin(void*, const FrameInfo&) { return true; }
    static void end(void* self, const FrameInfo& f, const uint32_t* pixels) {
        uint64_t h = 1469598103934665603ull;   // FNV-1a over the pixels
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) h = (h ^ pixels[i]) * 1099511628211ull;
        static_cast<FrameHashes*>(self)->frames.push_back({f.number, h});
    }
    FrameSink sink() { return FrameSink{begin, end, this}; }
};

TEST(Window, ShowsTheSameFramesAsHeadless) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);   // no GL driver to load (and leak) in a test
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
        PcOptions options;
        options.mute = true;
        const FrameSink observer = window.sink();
        ASSERT_EQ(run_window(pc, options, pc_demo_main, 1, argv, nullptr, &observer), 0);
    }
    ASSERT_GT(headless.frames.size(), 200u);   // about 3 s of the demo
    EXPECT_EQ(window.frames, headless.frames);
}

TEST(SdlKeys, HostKeysAsSet1) {
    struct Row {
        SDL_Scancode sdl;
        ScanKey key;
    };
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, {0x01, false}}, {SDL_SCANCODE_A, {0x1E, false}},   {SDL_SCANCODE_Z, {0x2C, false}},
        {SDL_SCANCODE_0, {0x0B, false}},      {SDL_SCANCODE_F10, {0x44, false}}, {SDL_SCANCODE_F12, {0x58, false}},
        {SDL_SCANCODE_KP_8, {0x48, false}},   {SDL_SCANCODE_UP, {0x48, true}},   {SDL_SCANCODE_KP_3, {0x51, false}},
        {SDL_SCANCODE_PAGEDOWN, {0x51, true}}, {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
        {SDL_SCANCODE_RCTRL, {0x1D, true}},   {SDL_SCANCODE_LSHIFT, {0x2A, false}},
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
