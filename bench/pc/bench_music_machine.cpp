#include "bench_music_machine.h"

#include <adplug/opl.h>

#include "../viewer/music.h"
#include "adlib.h"
#include "dos.h"
#include "hsc_module.h"
#include "machine.h"
#include "opl_cores.h"
#include "timer_tick.h"
#include "wav_writer.h"

uint8_t player_status[PLAYER_STATUS_BYTES];

namespace bench_music {

namespace {

// A module shaped like the shipped one: 12 patterns over 28 positions, then
// the jump back; notes on all nine channels.
std::vector<uint8_t> synthetic_module() {
    constexpr int kPatterns = 12, kPositions = 28;
    std::vector<uint8_t> m(pc::kHscPatternsOffset + kPatterns * pc::kHscPatternBytes, 0);
    for (int i = 0; i < 9; ++i) {
        uint8_t* ins = &m[i * pc::kHscInstrumentBytes];
        const uint8_t shape[12] = {0x21, 0x31, static_cast<uint8_t>(4 * i), 0x10, 0xF2, 0xF4, 0x45, 0x36, 0x0E, 0, 0, 0};
        for (int b = 0; b < 12; ++b) ins[b] = shape[b];
    }
    for (int p = 0; p < kPositions; ++p) m[pc::kHscOrderOffset + p] = static_cast<uint8_t>(p % kPatterns);
    m[pc::kHscOrderOffset + kPositions] = pc::kHscOrderMarker;
    for (int p = kPositions + 1; p < static_cast<int>(pc::kHscOrderEntries); ++p) m[pc::kHscOrderOffset + p] = 0xFF;
    for (int p = 0; p < kPatterns; ++p)
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < 9; ++c)
                if ((row + c) % (c + 2) == 0) {
                    const size_t at = pc::kHscPatternsOffset + p * pc::kHscPatternBytes + (row * 9 + c) * 2;
                    m[at] = static_cast<uint8_t>(25 + (p * 5 + row + c * 7) % 48);
                }
    return m;
}

const uint8_t* g_module = nullptr;
double g_seconds = 0;
int program(int, char**) {
    music_start(g_module);
    for (uint64_t ms = static_cast<uint64_t>(g_seconds * 1000); ms > 0;) {
        const uint16_t step = ms > 60000 ? 60000 : static_cast<uint16_t>(ms);
        delay(step);
        ms -= step;
    }
    music_stop();
    return 0;
}

}  // namespace

std::vector<uint8_t> module_bytes() { return synthetic_module(); }
const char* module_name() { return "synthetic, 12 patterns, 28 positions"; }

double play_on_pc(const uint8_t* module, double seconds, const std::string& wav_path) {
    pc::Machine machine;
    pc::TimerTick timer(machine);
    pc::Dos dos(machine);
    pc::OplChip chip = pc::make_opl_chip(pc::OplCore::nemuopl, pc::kSoundRateHz);
    pc::Adlib adlib(machine, *chip.chip, chip.channels);
    pc::WavWriter wav;
    if (!wav.open(wav_path.c_str(), pc::kSoundRateHz, pc::kSoundChannels)) return 0;
    adlib.set_sink(wav.sink());
    g_module = module;
    g_seconds = seconds;
    pc::run_program(machine, program, 0, nullptr);
    adlib.update();
    wav.close();
    return static_cast<double>(wav.frames_written()) / pc::kSoundRateHz;
}

}  // namespace bench_music
