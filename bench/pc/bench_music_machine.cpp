/*
 * Plays the viewer's module on the emulated PC and writes the sound to a WAV file. play_on_pc
 * builds the machine and its devices, connects the AdLib to the writer, and leaves the module and
 * length in globals, because program receives only argc and argv. The module must stay valid until
 * run_program returns.
 */
#include "bench_music_machine.h"

#include <adplug/opl.h>

#include "assets.h"
#include "core/machine.h"
#include "core/timer_tick.h"
#include "dos/dos.h"
#include "files/wav_writer.h"
#include "music.h"
#include "sound/adlib.h"
#include "sound/opl_cores.h"

uint8_t player_status[PLAYER_STATUS_BYTES];

namespace bench_music {

namespace {

const uint8_t* g_module = nullptr;
size_t g_module_bytes = 0;
double g_seconds = 0;
int program(int, char**) {
    music_start(g_module, g_module_bytes);
    for (uint64_t ms = static_cast<uint64_t>(g_seconds * 1000); ms > 0;) {
        // Each step has to fit in 16 bits: 150000 ms becomes 60000, 60000 and 30000.
        const uint16_t step = ms > 60000 ? 60000 : static_cast<uint16_t>(ms);
        delay(step);
        ms -= step;
    }
    music_stop();
    return 0;
}

}  // namespace

std::vector<uint8_t> module_bytes() { return std::vector<uint8_t>(hsc_module, hsc_module + HSC_MODULE_BYTES); }
const char* module_name() { return "the viewer's hsc_module"; }

double play_on_pc(const uint8_t* module, size_t module_bytes, double seconds, const std::string& wav_path) {
    pc::Machine machine;
    pc::TimerTick timer(machine);
    pc::Dos dos(machine);
    pc::OplChip chip = pc::make_opl_chip(pc::OplCore::nemuopl, pc::kSoundRateHz);
    pc::Adlib adlib(machine, *chip.chip, chip.channels);
    pc::WavWriter wav;
    // A file that cannot be opened yields 0 seconds, and nothing is played.
    if (!wav.open(wav_path.c_str(), pc::kSoundRateHz, pc::kSoundChannels)) return 0;
    adlib.set_sink(wav.sink());
    g_module = module;
    g_module_bytes = module_bytes;
    g_seconds = seconds;
    pc::run_program(machine, program, 0, nullptr);
    // Brings the sound up to the final virtual time; this must come before the writer closes.
    adlib.update();
    wav.close();
    return static_cast<double>(wav.frames_written()) / pc::kSoundRateHz;
}

}  // namespace bench_music
