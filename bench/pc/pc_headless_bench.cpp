// Headless speed of the emulated PC without frames and without sound: a
// program that polls the status register as the viewer's key loop does
// (wait for blanking, redraw a few cells, read the keyboard port) runs for
// a span of virtual time; prints virtual seconds per wall second.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frontend/headless.h"
#include "pc.h"
#include "pc_io.h"

namespace {

constexpr uint16_t kStatus = 0x3DA;
constexpr uint16_t kKeyboardData = 0x60;

int polling_loop(int, char**) {
    for (unsigned pass = 0;; ++pass) {
        while (!(inportb(kStatus) & 0x07)) {
        }
        while (inportb(kStatus) & 0x08) {
        }
        for (int c = 1; c <= 9; ++c) text_write(static_cast<uint16_t>(c * 2), static_cast<uint8_t>(pass + c));
        while (!(inportb(kStatus) & 0x07)) {
        }
        while (inportb(kStatus) & 0x08) {
        }
        if (inportb(kKeyboardData) == 0x01) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    pc::Pc pc;
    pc::PcOptions options;
    options.headless = true;
    options.max_seconds = seconds;
    const auto begin = std::chrono::steady_clock::now();
    pc::run_headless(pc, options, polling_loop, 0, nullptr);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double virtual_s = static_cast<double>(pc.machine.now()) / pc::kNsPerSecond;
    std::printf("pc headless, no frames, no sound: %.1f virtual s in %.3f wall s = %.0fx real time (target >= 200x)\n",
                virtual_s, wall, virtual_s / wall);
    return 0;
}
