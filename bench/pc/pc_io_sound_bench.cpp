// Headless speed of the PC with sound against the OPL emulators alone.
//   bench_pc_io_sound [SECONDS [ROUNDS | --silent-only | --sound-only]]
// virtual seconds per run (default 60), rounds (3); the two options run the
// PC once without or with sound output, for a profiler.
// Prints virtual seconds per second of the process's CPU ("x real time")
// for: each of libadplug's OPL2 emulators rendering alone, fed a similar
// register stream; then, interleaved round by round, Nuked alone replaying
// the very calls the PC's AdLib made to it in a first run (each register
// write at its sample, the renders in the same pieces), the PC running the
// load program with sound rendered (to a sink that only reads it) and
// without sound output, and Nuked alone on the similar stream, as
// min/median/max, and the PC with Nuked against the replay (and against the
// similar stream), round by round.
#include <adplug/opl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc.h"
#include "pc_io_load.h"
#include "series.h"
#include "sound/adlib.h"
#include "sound/opl_cores.h"

namespace {

// CPU time of this process: the host's other work does not count, as it
// does in wall time on a shared machine.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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
    const double start = cpu_now();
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
    const double cpu = cpu_now() - start;
    if (sum == 1) std::printf(" ");
    return seconds / cpu;
}

// What the AdLib asked of its chip: a register write (reg >= 0) or a render
// of n frames (reg < 0).
struct ChipCall {
    int reg;
    int value;
};

// Nuked, passing every call on and writing it down.
class RecordingOpl : public Copl {
public:
    RecordingOpl(std::unique_ptr<Copl> chip, std::vector<ChipCall>& calls) : chip_(std::move(chip)), calls_(calls) {}
    void write(int reg, int val) override {
        calls_.push_back({reg, val});
        chip_->write(reg, val);
    }
    void init() override { chip_->init(); }
    void update(short* buf, int samples) override {
        calls_.push_back({-1, samples});
        chip_->update(buf, samples);
    }

private:
    std::unique_ptr<Copl> chip_;
    std::vector<ChipCall>& calls_;
};

// The same calls to a fresh Nuked chip, timed alone; the mono copy the
// AdLib makes is not done. *check: the sum the sink below takes.
double replay(const std::vector<ChipCall>& calls, double seconds, long* check) {
    pc::OplChip c = pc::make_opl_chip(pc::OplCore::nemuopl, pc::kSoundRateHz);
    static short buffer[2 * 1024];
    long sum = 0;
    const double start = cpu_now();
    for (const ChipCall& call : calls)
        if (call.reg >= 0)
            c.chip->write(call.reg, call.value);
        else {
            c.chip->update(buffer, call.value);
            for (int i = 0; i < call.value; i += 64) sum += buffer[i * c.channels];
        }
    const double cpu = cpu_now() - start;
    *check = sum;
    return seconds / cpu;
}

long sample_sum = 0;
void read_samples(void*, const int16_t* s, size_t n) {
    for (size_t i = 0; i < n; i += 64) sample_sum += s[i];
}

double pc_run(pc::Pc& p, double seconds, bool sound, uint64_t* frames) {
    if (sound) p.adlib.set_sink(pc::SoundSink{read_samples, nullptr});
    pc_io_load_seconds = seconds;
    char name[] = "LOAD";
    char* argv[] = {name, nullptr};
    const double start = cpu_now();
    pc::run_program(p.machine, pc_io_load_main, 1, argv);
    p.adlib.update();
    const double cpu = cpu_now() - start;
    *frames = p.adlib.frames_rendered();
    const double virtual_s = static_cast<double>(p.machine.now()) / pc::kNsPerSecond;
    if (virtual_s < seconds - 0.1) std::printf("(the load program ended early, at %.2f s)\n", virtual_s);
    return virtual_s / cpu;
}

double pc_run(double seconds, bool sound, uint64_t* frames) {
    pc::Pc p;
    return pc_run(p, seconds, sound, frames);
}

// The calls the PC's AdLib makes to Nuked over a run, the run's length and
// the sink's sum of the sound.
std::vector<ChipCall> record_calls(double seconds, double* virtual_s, long* check) {
    std::vector<ChipCall> calls;
    pc::OplChip nuked = pc::make_opl_chip(pc::OplCore::nemuopl, pc::kSoundRateHz);
    const int channels = nuked.channels;
    pc::OplChip recorder{std::make_unique<RecordingOpl>(std::move(nuked.chip), calls), channels};
    pc::Pc p(std::move(recorder));
    uint64_t frames = 0;
    sample_sum = 0;
    pc_run(p, seconds, true, &frames);
    *check = sample_sum;
    *virtual_s = static_cast<double>(p.machine.now()) / pc::kNsPerSecond;
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    uint64_t frames = 0, sound_frames = 0;
    if (argc > 2 && std::string(argv[2]) == "--silent-only") {  // for profiling the PC alone
        std::printf("PC headless, load program, no sound output: %.1f x real time\n", pc_run(seconds, false, &frames));
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "--sound-only") {  // for profiling the PC with Nuked
        std::printf("PC headless, load program, Nuked: %.1f x real time\n", pc_run(seconds, true, &frames));
        return 0;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_pc_io_sound [SECONDS [ROUNDS | --silent-only | --sound-only]]\n");
        return 2;
    }
    std::printf("OPL2 emulators alone, %g s of sound at %u Hz in 5 ms pieces (x real time in CPU time):\n", seconds,
                pc::kSoundRateHz);
    for (pc::OplCore core : {pc::OplCore::emuopl, pc::OplCore::kemuopl, pc::OplCore::wemuopl})
        std::printf("  %-24s %8.1f x real time\n", pc::opl_core_name(core), emulator_alone(core, seconds));
    double recorded_s = 0;
    long recorded_sum = 0, replayed_sum = 0;
    const std::vector<ChipCall> calls = record_calls(seconds, &recorded_s, &recorded_sum);
    long renders = 0;
    for (const ChipCall& c : calls) renders += c.reg < 0;
    std::printf("The PC's calls to Nuked over %.2f virtual s: %ld writes, %ld renders\n", recorded_s,
                static_cast<long>(calls.size()) - renders, renders);
    // Each round runs the PC between two runs of each reference, against
    // their mean time: the host's load drifts over seconds.
    Series nuked, replayed, with_sound, silent, ratio, ratio_similar;
    const auto bracket = [](double before, double after) { return 2 / (1 / before + 1 / after); };
    for (int r = 0; r < rounds; ++r) {
        const double similar_before = emulator_alone(pc::OplCore::nemuopl, seconds);
        const double replay_before = replay(calls, recorded_s, &replayed_sum);
        if (replayed_sum != recorded_sum) std::printf("(the replay's sound differs from the PC's)\n");
        with_sound.v.push_back(pc_run(seconds, true, &frames));
        sound_frames = frames;
        const double replay_after = replay(calls, recorded_s, &replayed_sum);
        const double similar_after = emulator_alone(pc::OplCore::nemuopl, seconds);
        silent.v.push_back(pc_run(seconds, false, &frames));
        replayed.v.push_back(replay_before);
        replayed.v.push_back(replay_after);
        nuked.v.push_back(similar_before);
        nuked.v.push_back(similar_after);
        ratio.v.push_back(with_sound.v.back() / bracket(replay_before, replay_after));
        ratio_similar.v.push_back(with_sound.v.back() / bracket(similar_before, similar_after));
    }
    std::printf("%d interleaved rounds (min / median / max):\n", rounds);
    std::printf("  Nuked replaying the PC's   %8.1f / %8.1f / %8.1f x real time\n", replayed.at(0), replayed.at(1),
                replayed.at(2));
    std::printf("  Nuked, similar stream     %8.1f / %8.1f / %8.1f x real time\n", nuked.at(0), nuked.at(1),
                nuked.at(2));
    std::printf("  PC, load program, Nuked   %8.1f / %8.1f / %8.1f x real time, %llu frames\n", with_sound.at(0),
                with_sound.at(1), with_sound.at(2), static_cast<unsigned long long>(sound_frames));
    std::printf("  PC, load program, silent  %8.1f / %8.1f / %8.1f x real time (target >= 200)\n", silent.at(0),
                silent.at(1), silent.at(2));
    std::printf("  PC with Nuked / Nuked replaying it: %.2f / %.2f / %.2f (target >= 0.9)\n", ratio.at(0), ratio.at(1),
                ratio.at(2));
    std::printf("  PC with Nuked / Nuked on the similar stream: %.2f / %.2f / %.2f\n", ratio_similar.at(0),
                ratio_similar.at(1), ratio_similar.at(2));
    return 0;
}
