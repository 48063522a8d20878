// KESTRAL.EXE on the emulated CPU against the native viewer, both headless
// with sound (the WAV written), on the same key script in the same run:
// emulated instructions (and how many of them were skipped polling rounds)
// per second, each run's virtual seconds per wall second, and their ratio.
// Asserts nothing.
//
//   bench_dos_cpu KESTRAL.EXE [instructions per virtual second]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/dos_cpu.h"
#include "frontend/headless.h"
#include "frontend/options.h"
#include "pc.h"
#include "pc_io.h"

namespace {

// These are globals because run_headless takes its entry as a plain function pointer, which can't
// carry state: main fills exe and pace before the emulated run, and run_exe leaves its counts here
// for main to print.
std::vector<uint8_t> exe;
uint64_t pace = pc::kDefaultInstructionsPerSecond;
uint64_t instructions = 0, skipped = 0;

// Stands in for dos_main as the entry of the emulated run. It takes the machine from
// bound_machine(), so it has to be called from within run_headless. If the load fails, both counts
// stay 0 and the code 2 ends up in Result.
int run_exe(int, char**) {
    pc::DosCpu dos(*pc::bound_machine(), pace);
    std::string error;
    if (!dos.load(exe.data(), exe.size(), "C:\\RELEASE\\KESTRAL.EXE", "", error)) {
        std::fprintf(stderr, "bench_dos_cpu: %s\n", error.c_str());
        return 2;
    }
    const int code = dos.run();
    // Copied out now, since dos and its counters go when this function returns.
    instructions = dos.cpu().instructions();
    skipped = dos.skipped_instructions();
    return code;
}

struct Result {
    double virtual_s = 0, wall_s = 0;
    int code = 0;
};

// Each call builds its own Pc, so the second run does not continue the first one's virtual clock.
// The wall time spans all of run_headless, for the emulated run also the loading of the EXE.
Result run(int (*entry)(int, char**)) {
    pc::Pc pc;
    pc::PcOptions options;
    options.headless = true;
    options.keys = "wait:3500 end wait:3500 home wait:3500 pgdn wait:1000 pgup wait:1000 down:1000 up:1000 esc";
    options.max_seconds = 60;
    // The process id keeps two benches running at once off each other's file; the two runs of one
    // bench take turns with the same name.
    options.wav_path = "/tmp/bench_dos_cpu_" + std::to_string(getpid()) + ".wav";
    char name[] = "KESTRAL";
    char* argv[] = {name, nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    Result r;
    r.code = pc::run_headless(pc, options, entry, 1, argv);
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.virtual_s = static_cast<double>(pc.machine.now()) / pc::kNsPerSecond;
    std::remove(options.wav_path.c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dos_cpu KESTRAL.EXE [instructions per virtual second]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    exe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that can't be opened also reads as no bytes, so this one test covers both cases.
    if (exe.empty()) {
        std::fprintf(stderr, "bench_dos_cpu: cannot read %s\n", argv[1]);
        return 2;
    }
    if (argc > 2) pace = std::strtoull(argv[2], nullptr, 10);
    const Result native = run(dos_main);
    const Result dos = run(run_exe);
    std::printf("native with sound: %.2f virtual s in %.3f wall s: %.1fx real time\n", native.virtual_s, native.wall_s,
                native.virtual_s / native.wall_s);
    std::printf(
        "KESTRAL.EXE with sound at %llu instructions a virtual second: %.2f virtual s in %.3f wall s: %.1fx real "
        "time\n",
        static_cast<unsigned long long>(pace), dos.virtual_s, dos.wall_s, dos.virtual_s / dos.wall_s);
    // Skipped instructions are in the total but were not executed one by one, so they come off
    // before the rate: 50 million counted, 20 million skipped and 2 s of wall time give 15.0.
    std::printf(
        "emulated: %llu instructions, %llu of them in skipped polling rounds; libx86emu ran %.1f million a wall "
        "second\n",
        static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(skipped),
        static_cast<double>(instructions - skipped) / dos.wall_s / 1e6);
    // Each run is first reduced to wall time per virtual second, as the two may cover different
    // virtual times: 3 s for 15 against 0.5 s for 20 is 0.2 / 0.025, printed as 8.0.
    std::printf("DOS run against native: %.1f times the wall time per virtual second%s\n",
                (dos.wall_s / dos.virtual_s) / (native.wall_s / native.virtual_s),
                native.code || dos.code ? " (a run did not end with exit code 0)" : "");
    return 0;
}
