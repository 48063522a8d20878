// The whole headless run of headless_bench.cpp (opening, End, Home, a page
// down and up, Esc and the bounce) exported with --video in each format:
// video seconds written per wall second and the file's size. Asserts nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"

int main() {
    constexpr int kRuns = 2;
    const char* keys = "wait:3500 end wait:3500 home wait:3500 pgdn wait:1000 pgup wait:1000 down:1000 up:1000 esc";
    const char* extensions[] = {".webm", ".mkv", ".mp4"};
    for (const char* extension : extensions) {
        const std::string path = "/tmp/video_export_bench_" + std::to_string(getpid()) + extension;
        double virtual_s = 0, wall_s = 0;
        long long bytes = 0;
        int failures = 0;
        for (int i = 0; i < kRuns; ++i) {
            pc::Pc pc;
            pc::PcOptions options;
            options.headless = true;
            options.keys = keys;
            options.max_seconds = 60;
            options.video_path = path;
            char name[] = "KESTRALINE";
            char* argv[] = {name, nullptr};
            const auto t0 = std::chrono::steady_clock::now();
            failures += pc::run_headless(pc, options, dos_main, 1, argv) != 0;
            wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            virtual_s += static_cast<double>(pc.machine.now()) / pc::kNsPerSecond;
            struct stat st {};
            if (stat(path.c_str(), &st) == 0) bytes = st.st_size;
            std::remove(path.c_str());
        }
        std::printf("--video FILE%s: %.2f video s a run, %.2f wall s, %.1f video seconds per wall second, %.2f MB%s\n",
                    extension, virtual_s / kRuns, wall_s / kRuns, virtual_s / wall_s, bytes / 1e6,
                    failures ? " (some runs did not end with exit code 0)" : "");
    }
    return 0;
}
