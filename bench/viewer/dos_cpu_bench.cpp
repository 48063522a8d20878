// KESTRAL.EXE on the emulated CPU against the native viewer, headless, in
// two runs each, interleaved round by round: idle (no keys, no WAV, 60
// virtual seconds, the user reading) and a key script with sound (the WAV
// written). Prints virtual seconds per wall second (min/median/max over the
// rounds), the ratio of the medians, and the emulated instructions (how many
// of them were skipped polling rounds). Asserts nothing.
// Target idle: >= 40x real time, at most 10 times the native wall time.
//
//   bench_dos_cpu KESTRAL.EXE [instructions per virtual second [rounds]]
#include <unistd.h>

#include <algorithm>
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

// These globals carry data past the fixed int(int, char**) signature that pc::run_headless calls:
// main fills exe and pace before the first run, and run_exe leaves its counts in instructions and
// skipped. Each completed run_exe overwrites both counts.
std::vector<uint8_t> exe;
uint64_t pace = pc::kDefaultInstructionsPerSecond;
uint64_t instructions = 0, skipped = 0;

// Has the same signature as dos_main, so run can time either one through the same path. It
// dereferences the bound machine unchecked, so one must be bound when it is called.
int run_exe(int, char**) {
    pc::DosCpu dos(*pc::bound_machine(), pace);
    std::string error;
    if (!dos.load(exe.data(), exe.size(), "C:\\RELEASE\\KESTRAL.EXE", "", error)) {
        std::fprintf(stderr, "bench_dos_cpu: %s\n", error.c_str());
        return 2;
    }
    const int code = dos.run();
    instructions = dos.cpu().instructions();
    skipped = dos.skipped_instructions();
    return code;
}

struct Result {
    double virtual_s = 0, wall_s = 0;
    int code = 0;
    // Virtual seconds per wall second: 60 virtual seconds done in 1.5 wall seconds give 40.
    double speed() const { return virtual_s / wall_s; }
};

constexpr const char* kScript =
    "wait:3500 end wait:3500 home wait:3500 pgdn wait:1000 pgup wait:1000 down:1000 up:1000 esc";
constexpr double kIdleSeconds = 60;

// Every run gets a fresh Pc, so no machine state carries over between rounds or between the two
// programs.
Result run(int (*entry)(int, char**), bool idle) {
    pc::Pc pc;
    pc::PcOptions options;
    options.headless = true;
    if (idle) {
        // With no keys to end it, the idle run lasts until this limit; main therefore expects code
        // 124 from it and 0 from the script, which ends with esc.
        options.max_seconds = kIdleSeconds;
    } else {
        options.keys = kScript;
        options.max_seconds = 60;
        // The process id keeps benches running at the same time from writing to one file.
        options.wav_path = "/tmp/bench_dos_cpu_" + std::to_string(getpid()) + ".wav";
    }
    char name[] = "KESTRAL";
    char* argv[] = {name, nullptr};
    // The clock covers the whole entry, including the load in run_exe, but neither the Pc's
    // construction nor the WAV's removal.
    const auto t0 = std::chrono::steady_clock::now();
    Result r;
    r.code = pc::run_headless(pc, options, entry, 1, argv);
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.virtual_s = static_cast<double>(pc.machine.now()) / pc::kNsPerSecond;
    if (!idle) std::remove(options.wav_path.c_str());
    return r;
}

struct Series {
    std::vector<Result> runs;
    // Sorts a copy, so runs stays in round order. An even count takes the upper middle value: of 4
    // runs, s[2]. There must be at least one run, since size() - 1 would wrap on an empty list.
    double speed(size_t i) const {
        std::vector<double> s;
        for (const Result& r : runs) s.push_back(r.speed());
        std::sort(s.begin(), s.end());
        return s[i == 1 ? s.size() / 2 : i == 0 ? 0 : s.size() - 1];
    }
    bool failed(int expected) const {
        for (const Result& r : runs)
            if (r.code != expected) return true;
        return false;
    }
};

// The virtual seconds shown are those of the first run alone; the speeds span all the rounds.
void print(const char* what, const Series& s) {
    std::printf("  %-34s %.2f virtual s, %6.1f / %6.1f / %6.1f x real time (min / median / max of %zu)\n", what,
                s.runs[0].virtual_s, s.speed(0), s.speed(1), s.speed(2), s.runs.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dos_cpu KESTRAL.EXE [instructions per virtual second]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    exe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as no bytes, so this one test covers both missing
    // and empty files.
    if (exe.empty()) {
        std::fprintf(stderr, "bench_dos_cpu: cannot read %s\n", argv[1]);
        return 2;
    }
    if (argc > 2) pace = std::strtoull(argv[2], nullptr, 10);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // Text that is not a number becomes 0 in atoi and is refused here too; print and speed rely on
    // at least one run.
    if (rounds < 1) {
        std::fprintf(stderr, "bench_dos_cpu: rounds must be at least 1\n");
        return 2;
    }
    Series native_idle, dos_idle, native_keys, dos_keys;
    uint64_t idle_instructions = 0, idle_skipped = 0;
    // Taking the four kinds in turn spreads any drift in the host's load over all of them.
    for (int r = 0; r < rounds; ++r) {
        native_idle.runs.push_back(run(dos_main, true));
        dos_idle.runs.push_back(run(run_exe, true));
        // Saved now because the script run below overwrites both globals. The figures printed are
        // those of the last round.
        idle_instructions = instructions;
        idle_skipped = skipped;
        native_keys.runs.push_back(run(dos_main, false));
        dos_keys.runs.push_back(run(run_exe, false));
    }
    std::printf("bench_dos_cpu: KESTRAL.EXE at %llu instructions a virtual second, %d interleaved rounds\n",
                static_cast<unsigned long long>(pace), rounds);
    std::printf("idle (no keys, no WAV):\n");
    print("native kestraline", native_idle);
    print("KESTRAL.EXE on the emulated CPU", dos_idle);
    // Speeds are inverse to wall time, so native over DOS gives the DOS / native time ratio: 400x
    // against 50x prints 8.0.
    std::printf("  DOS / native wall time per virtual second: %.1f (target <= 10; DOS target >= 40x real time)\n",
                native_idle.speed(1) / dos_idle.speed(1));
    std::printf("  emulated: %llu instructions, %llu of them in skipped polling rounds\n",
                static_cast<unsigned long long>(idle_instructions), static_cast<unsigned long long>(idle_skipped));
    std::printf("key script with sound (WAV):\n");
    print("native kestraline", native_keys);
    print("KESTRAL.EXE on the emulated CPU", dos_keys);
    std::printf("  DOS / native wall time per virtual second: %.1f\n", native_keys.speed(1) / dos_keys.speed(1));
    // The last run_exe was the final round's script run, so the globals still hold its counts.
    std::printf("  emulated: %llu instructions, %llu of them in skipped polling rounds\n",
                static_cast<unsigned long long>(instructions), static_cast<unsigned long long>(skipped));
    // An unexpected code only adds this note; the figures are printed and the exit status stays 0.
    if (native_keys.failed(0) || dos_keys.failed(0) || native_idle.failed(124) || dos_idle.failed(124))
        std::printf("  (a run did not end as it should: exit code 0 for the script, 124 at the idle time limit)\n");
    return 0;
}
