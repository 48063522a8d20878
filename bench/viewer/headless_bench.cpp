// A whole headless run of kestraline on the emulated PC: opening, End to the
// last row, Home back, a page down and up, Esc and the bounce. Prints the
// virtual seconds run per wall-clock second; asserts nothing.
#include <chrono>
#include <cstdio>

#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"

int main() {
    constexpr int kRuns = 5;
    const char* keys = "wait:3500 end wait:3500 home wait:3500 pgdn wait:1000 pgup wait:1000 down:1000 up:1000 esc";
    double virtual_s = 0, wall_s = 0;
    int failures = 0;
    for (int i = 0; i < kRuns; ++i) {
        pc::Pc pc;
        pc::PcOptions options;
        options.headless = true;
        options.keys = keys;
        options.max_seconds = 60;
        char name[] = "KESTRALINE";
        char* argv[] = {name, nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        failures += pc::run_headless(pc, options, dos_main, 1, argv) != 0;
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        virtual_s += static_cast<double>(pc.machine.now()) / pc::kNsPerSecond;
    }
    std::printf("kestraline headless: %d runs, %.2f virtual s each, %.3f wall s each\n", kRuns, virtual_s / kRuns,
                wall_s / kRuns);
    std::printf("kestraline headless: %.0f virtual seconds per wall second%s\n", virtual_s / wall_s,
                failures ? " (some runs did not end with exit code 0)" : "");
    return 0;
}
