// CPU of the window front end with sound, as a share of one core.
//   bench_pc_io_window [SECONDS] [--still | --every-tick] [--pixel-exact]
//   (default 30 s; the screen changes every frame, or never after the start,
//   or at every timer tick)
// Run it under Xvfb (DISPLAY set). Without an audio device SDL's "dummy"
// driver stands in (SDL_AUDIODRIVER is set to it unless given), which
// takes the sound at the device's pace as a sound card would.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/window.h"
#include "pc.h"
#include "pc_io_load.h"

namespace {
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);  // every thread: ours, SDL's audio thread, the GL rasteriser's
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    bool pixel_exact = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--still") == 0)
            pc_io_load_screen = LoadScreen::still;
        else if (std::strcmp(argv[i], "--every-tick") == 0)
            pc_io_load_screen = LoadScreen::every_tick;
        else if (std::strcmp(argv[i], "--pixel-exact") == 0)
            pixel_exact = true;
        else
            seconds = std::atof(argv[i]);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    pc_io_load_seconds = seconds;

    pc::Pc p;
    pc::PcOptions options;
    options.pixel_exact = pixel_exact;
    char name[] = "LOAD";
    char* args[] = {name, nullptr};
    pc::WindowStats stats;
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const int code = pc::run_window(p, options, pc_io_load_main, 1, args, &stats);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpu_seconds() - cpu0;
    if (code != 0) return code;
    const double virtual_s = static_cast<double>(p.machine.now()) / pc::kNsPerSecond;
    const char* screen = pc_io_load_screen == LoadScreen::still        ? "still screen"
                         : pc_io_load_screen == LoadScreen::every_tick ? "screen changing at each tick"
                                                                       : "screen changing every frame";
    std::printf("window%s, %s, music: %.1f s virtual in %.1f s wall: CPU %.1f%% of one core (target < 10%%)\n",
                pixel_exact ? " (pixel-exact)" : "", screen, virtual_s, wall, 100 * cpu / wall);
    std::printf(
        "  frames drawn %llu (display %d Hz), unchanged ones not drawn again %llu, dropped for a newer one "
        "before the refresh %llu (%.2f frames a second), clock resyncs %llu\n",
        static_cast<unsigned long long>(stats.frames_shown), stats.refresh_hz,
        static_cast<unsigned long long>(stats.frames_unchanged), static_cast<unsigned long long>(stats.frames_dropped),
        static_cast<double>(stats.frames_shown + stats.frames_unchanged + stats.frames_dropped) / wall,
        static_cast<unsigned long long>(stats.resyncs));
    if (stats.sound) {
        const pc::AudioStats& a = stats.audio;
        std::printf(
            "  sound: %llu frames queued; queue at each write min %.1f ms, mean %.1f ms, max %.1f ms; "
            "silence topped up %llu frames, dropped %llu frames\n",
            static_cast<unsigned long long>(a.frames_queued), a.queue_ms_min,
            a.writes ? a.queue_ms_sum / static_cast<double>(a.writes) : 0.0, a.queue_ms_max,
            static_cast<unsigned long long>(a.silence_frames), static_cast<unsigned long long>(a.dropped_frames));
    } else {
        std::printf("  no sound device\n");
    }
    return 0;
}
