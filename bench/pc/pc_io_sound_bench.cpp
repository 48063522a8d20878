// Headless speed of the PC with sound against the OPL emulators alone.
//   bench_pc_io_sound [SECONDS [--silent-only]]   virtual seconds per run (default 60)
// Prints virtual seconds per wall second ("x real time") for: each of
// libadplug's OPL2 emulators rendering alone, fed the same kind of register
// stream; the PC running the load program with sound rendered (to a sink
// that only reads it) and without sound output.
#include <adplug/opl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc.h"
#include "pc_io_load.h"
#include "sound/adlib.h"
#include "sound/opl_cores.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The emulator alone: 5 ms pieces, as the AdLib renders them, and about as
// many register writes as the load program makes (a third of nine voices
// re-keyed every 110 ms, 4 writes each).
double emulator_alone(pc::OplCore core, double seconds) {
    pc::OplChip c = pc::make_opl_chip(core, pc::kSoundRateHz);
    static short buffer[2 * 1024];
    const int piece = static_cast<int>(pc::kSoundRateHz * pc::kSoundUpdateNs / pc::kNsPerSecond);
    const long pieces = static_cast<long>(seconds * 1000 / 5);
    for (int v = 0; v < 9; ++v) {
        c.chip->write(0x20 + v, 0x01);
        c.chip->write(0x60 + v, 0xF2);
        c.chip->write(0x80 + v, 0x54);
    }
    long sum = 0;
    const auto start = Clock::now();
    for (long i = 0; i < pieces; ++i) {
        if (i % 22 == 0)
            for (int v = i % 3; v < 9; v += 3) {
                c.chip->write(0xB0 + v, 0);
                c.chip->write(0x43 + v, static_cast<int>(i % 16));
                c.chip->write(0xA0 + v, 0x57);
                c.chip->write(0xB0 + v, 0x31);
            }
        c.chip->update(buffer, piece);
        sum += buffer[0];
    }
    const double wall = seconds_since(start);
    if (sum == 1) std::printf(" ");
    return seconds / wall;
}

long sample_sum = 0;
void read_samples(void*, const int16_t* s, size_t n) {
    for (size_t i = 0; i < n; i += 64) sample_sum += s[i];
}

double pc_run(double seconds, bool sound, uint64_t* frames) {
    pc::Pc p;
    if (sound) p.adlib.set_sink(pc::SoundSink{read_samples, nullptr});
    pc_io_load_seconds = seconds;
    char name[] = "LOAD";
    char* argv[] = {name, nullptr};
    const auto start = Clock::now();
    pc::run_program(p.machine, pc_io_load_main, 1, argv);
    p.adlib.update();
    const double wall = seconds_since(start);
    *frames = p.adlib.frames_rendered();
    const double virtual_s = static_cast<double>(p.machine.now()) / pc::kNsPerSecond;
    if (virtual_s < seconds - 0.1) std::printf("(the load program ended early, at %.2f s)\n", virtual_s);
    return virtual_s / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    uint64_t frames = 0;
    if (argc > 2 && std::string(argv[2]) == "--silent-only") {  // for profiling the PC alone
        std::printf("PC headless, load program, no sound output: %.1f x real time\n", pc_run(seconds, false, &frames));
        return 0;
    }
    std::printf("OPL2 emulators alone, %g s of sound at %u Hz in 5 ms pieces:\n", seconds, pc::kSoundRateHz);
    double nuked = 0;
    for (pc::OplCore core : {pc::OplCore::nemuopl, pc::OplCore::emuopl, pc::OplCore::kemuopl, pc::OplCore::wemuopl}) {
        const double x = emulator_alone(core, seconds);
        if (core == pc::OplCore::nemuopl) nuked = x;
        std::printf("  %-24s %8.1f x real time\n", pc::opl_core_name(core), x);
    }
    const double with_sound = pc_run(seconds, true, &frames);
    std::printf(
        "PC headless, load program, sound rendered (%s): %8.1f x real time = %.0f%% of the emulator alone "
        "(target >= 80%%), %llu frames\n",
        pc::opl_core_name(pc::OplCore::nemuopl), with_sound, 100 * with_sound / nuked,
        static_cast<unsigned long long>(frames));
    const double silent = pc_run(seconds, false, &frames);
    std::printf("PC headless, load program, no sound output:      %8.1f x real time (target >= 200)\n", silent);
    return 0;
}
