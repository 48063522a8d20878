#include "frontend/window.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "frontend/quiet_stderr.h"
#include "frontend/recording.h"
#include "frontend/report.h"
#include "frontend/sdl_keys.h"
#include "input/key_script.h"

namespace pc {

namespace {

// The picture of 720x400 on a 4:3 monitor.
constexpr int kAspectWidth = 720;
constexpr int kAspectHeight = 540;
constexpr double kPixelExactScreenShare = 0.9;  // of the usable desktop, for the start size
constexpr int kBytesPerPixel = 4;               // 0x00RRGGBB
constexpr int kWindowClosedExitCode = 0;
// A display whose rate SDL does not know (offscreen, some X servers) is
// taken for the common 60 Hz.
constexpr int kAssumedRefreshHz = 60;
// Time a present takes before its picture is ready for the refresh.
constexpr Nanoseconds kPresentMarginNs = 2 * kNsPerMs;

using WallClock = std::chrono::steady_clock;

// True for SDL's software renderer and for OpenGL drawn by the CPU.
bool renders_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

class Window {
public:
    Window(Pc& pc, bool pixel_exact) : pc_(pc), pixel_exact_(pixel_exact) {}
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_Quit();  // the front end owns SDL: every subsystem and hint goes
    }

    bool open(const std::string& title, std::string& error) {
        int failed;
        {
            QuietStderr quiet;
            failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        if (failed != 0) {
            error = SDL_GetError();
            return false;
        }
        video_ = true;
        // With no display SDL falls back to drawing nowhere; that is only
        // wanted when asked for by name (SDL_VIDEODRIVER=offscreen).
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!std::getenv("SDL_VIDEODRIVER") && driver &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            error = "no display";
            return false;
        }
        int width = kWindowWidth, height = kWindowHeight;
        bool smooth = !pixel_exact_;
        if (pixel_exact_) {
            SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
            SDL_GetDisplayUsableBounds(0, &usable);
            int scale = 1;
            while (kScreenWidth * (scale + 1) <= usable.w * kPixelExactScreenShare &&
                   kScreenHeight * (scale + 1) <= usable.h * kPixelExactScreenShare)
                ++scale;
            width = kScreenWidth * scale;
            height = kScreenHeight * scale;
        }
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_RESIZABLE);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ && !std::getenv("SDL_RENDER_DRIVER") && renders_in_software(renderer_)) {
            // OpenGL without a GPU (Mesa's llvmpipe, as under Xvfb) costs ten
            // times what SDL's own software path costs for the same picture.
            SDL_DestroyRenderer(renderer_);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
            smooth = false;  // smooth scaling is slow in software
        }
        if (renderer_)
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                         kScreenHeight);
        if (!texture_) {
            error = SDL_GetError();
            return false;
        }
        SDL_SetTextureScaleMode(texture_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        if (pixel_exact_) {
            SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
            SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        } else {
            SDL_RenderSetLogicalSize(renderer_, kAspectWidth, kAspectHeight);
        }
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        const int refresh_hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                                   ? mode.refresh_rate
                                   : kAssumedRefreshHz;
        refresh_period_ = std::chrono::nanoseconds(kNsPerSecond / static_cast<Nanoseconds>(refresh_hz));
        stats_.refresh_hz = refresh_hz;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
        next_refresh_ = WallClock::now() + refresh_period_;
        return true;
    }

    // From now on virtual time is held to the wall clock.
    // observer and recording (either may be nullptr) see every frame.
    void start(const FrameSink*& sink, const FrameSink* observer, const FrameSink* recording) {
        observers_[0] = observer;
        observers_[1] = recording;
        wall_origin_ = WallClock::now();
        virtual_origin_ = pc_.machine.now();
        sink = &sink_;
    }
    WindowStats& stats() { return stats_; }

    // After the program: the final screen stays until a key or the close box.
    void hold_final_screen() { holding_ = true; }
    bool closed() const { return closed_; }

private:
    static bool begin(void*, const FrameInfo&) { return true; }
    static void end(void* self, const FrameInfo& frame, const uint32_t* pixels) {
        auto& w = *static_cast<Window*>(self);
        for (const FrameSink* o : w.observers_)
            if (o && o->end) o->end(o->context, frame, pixels);
        w.hold_to_wall_clock();
        if (pixels) w.take_frame(frame, pixels);
        w.take_events();
    }

    // Sleeps until the wall clock reaches the virtual time.
    void hold_to_wall_clock() {
        const Nanoseconds virtual_elapsed = pc_.machine.now() - virtual_origin_;
        const auto wall_elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(WallClock::now() - wall_origin_);
        const Nanoseconds wall_ns = static_cast<Nanoseconds>(wall_elapsed.count());
        if (virtual_elapsed > wall_ns) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(virtual_elapsed - wall_ns));
        } else if (wall_ns - virtual_elapsed > kMaxLagNs) {
            wall_origin_ += std::chrono::nanoseconds(wall_ns - virtual_elapsed);
            ++stats_.resyncs;
        }
    }

    // The display shows the newest complete frame at each of its refreshes:
    // a frame is presented when the next one would not be complete before
    // the refresh, so a 60 Hz display drops one frame in seven of the 70 Hz
    // mode. A frame like the newest one is not taken again: most frames of
    // a text screen are, and showing one costs more than all the emulation.
    void take_frame(const FrameInfo& frame, const uint32_t* pixels) {
        if (!frame.redrawn || std::memcmp(pixels, newest_.data(), newest_.size() * sizeof(uint32_t)) == 0) {
            ++stats_.frames_unchanged;
        } else {
            if (pending_) ++stats_.frames_dropped;
            std::memcpy(newest_.data(), pixels, newest_.size() * sizeof(uint32_t));
            pending_ = true;
        }
        const auto now = WallClock::now();
        while (next_refresh_ <= now) next_refresh_ += refresh_period_;
        const auto next_frame_ready =
            now + std::chrono::nanoseconds(vga::ns_at_dot(vga::kDotsPerFrame) + kPresentMarginNs);
        // One present a refresh: none before the one last presented for has passed.
        if ((pending_ || redraw_) && now >= served_refresh_ && next_frame_ready >= next_refresh_) present();
    }

    // With vsync SDL's present waits for the vertical blank itself; the
    // window's own count of refreshes keeps it to one present a refresh,
    // also where SDL only claims vsync (drawing to memory, under Xvfb).
    void present() {
        served_refresh_ = next_refresh_;
        if (pending_) ++stats_.frames_shown;  // else only drawn again (uncovered, resized)
        pending_ = redraw_ = false;
        SDL_UpdateTexture(texture_, nullptr, newest_.data(), kScreenWidth * kBytesPerPixel);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void take_events() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ScanKey key;
            switch (e.type) {
            case SDL_QUIT:
                closed_ = true;
                if (!holding_) pc_.machine.request_exit(kWindowClosedExitCode);
                break;
            case SDL_WINDOWEVENT:  // uncovered, resized: the next frame is drawn whatever it shows
                redraw_ = true;
                break;
            case SDL_KEYDOWN:
                if (holding_ && !e.key.repeat) closed_ = true;  // a key still held from before is no answer
                // The PC keyboard repeats by itself; the host's repeats are dropped.
                if (!e.key.repeat && scan_key_from_sdl(e.key.keysym.scancode, key)) pc_.keyboard.press(key);
                break;
            case SDL_KEYUP:
                if (scan_key_from_sdl(e.key.keysym.scancode, key)) pc_.keyboard.release(key);
                break;
            default: break;
            }
        }
    }

    Pc& pc_;
    bool pixel_exact_;
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<uint32_t> newest_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
    bool pending_ = false;  // newest_ is not on view yet
    bool redraw_ = true;
    std::chrono::nanoseconds refresh_period_{kNsPerSecond / kAssumedRefreshHz};
    WallClock::time_point next_refresh_;    // the display's next refresh after the last frame
    WallClock::time_point served_refresh_;  // the refresh the last present was for
    bool holding_ = false;
    bool closed_ = false;
    FrameSink sink_{begin, end, this};
    const FrameSink* observers_[2] = {};
    WallClock::time_point wall_origin_;
    Nanoseconds virtual_origin_ = 0;
    WindowStats stats_;
};

std::string window_title(int argc, char** argv) {
    std::string title = argc > 0 && argv[0] ? argv[0] : "pc";
    for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return title;
}

}  // namespace

int run_window(Pc& pc, const PcOptions& options, int (*program)(int, char**), int argc, char** argv, WindowStats* stats,
               const FrameSink* observer) {
    KeyScript keys;
    std::string error;
    if (!options.keys.empty() && !keys.parse(options.keys.c_str(), error)) {
        report("--keys: " + error);
        return 2;
    }
    Window window(pc, options.pixel_exact);
    if (!window.open(window_title(argc, argv), error)) {
        report("cannot open a window (" + error + "); --headless runs without one");
        return kExitNoDisplay;
    }
    Recording recording(options, &pc);
    if (!recording.open()) return 1;
    if (!options.keys.empty()) keys.play(pc.machine, pc.keyboard);
    SdlAudio audio;
    bool sound = false;
    if (!options.mute) {
        sound = audio.open(error);
        if (!sound) report("no sound (" + error + "); running silently");
    }
    if (sound || recording.wants_sound()) pc.adlib.set_sink(recording.sound_sink(sound ? audio.sink() : SoundSink{}));

    const FrameSink* sink = nullptr;
    window.start(sink, observer, recording.frame_sink());
    pc.vga.set_frame_sink(sink);
    TimeLimit limit(pc.machine, time_limit_seconds(options));
    int code = run_program(pc.machine, program, argc, argv);
    recording.program_ended();
    limit.report();
    if (options.hold_final_screen && !pc.machine.exit_requested() && !window.closed()) {
        pc.show_return_prompt();
        window.hold_final_screen();
        while (!window.closed() && !recording.failed() && limit.before_limit()) pc.machine.advance(kNsPerMs);
    }
    pc.vga.set_frame_sink(nullptr);
    pc.adlib.update();
    pc.adlib.set_sink(SoundSink{});
    if (!recording.finish(pc.machine.now())) code = 1;

    if (stats) {
        *stats = window.stats();
        stats->sound = sound;
        stats->audio = audio.stats();
    }
    return code;
}

}  // namespace pc
