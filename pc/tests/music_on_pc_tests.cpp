// The player on the platform's own devices: the BIOS timer tick, DOS INT 21h
// and the AdLib rendering Nuked OPL3, as the viewer will run it.
#include <gtest/gtest.h>

#include <adplug/opl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../viewer/music.h"
#include "adlib.h"
#include "dos.h"
#include "hsc_module.h"
#include "hsc_player.h"
#include "music_fixture.h"
#include "opl_cores.h"
#include "timer_tick.h"

namespace {

using music_test::HscModule;

// One PC for each test, which collects what it plays in sound and what it prints in screen. The
// sink and the INT 10h service hold this object's address, so it must stay where it was built.
struct Pc {
    Pc() : timer(machine), dos(machine), chip(pc::make_opl_chip(pc::OplCore::nemuopl, pc::kSoundRateHz)),
           adlib(machine, *chip.chip, chip.channels) {
        adlib.set_sink(pc::SoundSink{record, this});
        machine.set_service(0x10, teletype, this);
    }
    static void record(void* self, const int16_t* s, size_t n) {
        auto& v = static_cast<Pc*>(self)->sound;
        v.insert(v.end(), s, s + n);
    }
    // Only INT 10h 0Eh, which DOS's console output goes through.
    static void teletype(void* self, cpu_regs& r) {
        if ((r.ax >> 8) == 0x0E) static_cast<Pc*>(self)->screen += static_cast<char>(r.ax & 0xFF);
    }
    // Index into sound, which holds one value for each sample moment: 1000 ms is index
    // kSoundRateHz.
    size_t frame_at_ms(double ms) const { return static_cast<size_t>(ms * pc::kSoundRateHz / 1000); }
    // Largest swing of the sound between two moments: the tone's size, DC ignored.
    int swing(double from_ms, double to_ms) const {
        const auto a = sound.begin() + std::min(sound.size(), frame_at_ms(from_ms));
        const auto b = sound.begin() + std::min(sound.size(), frame_at_ms(to_ms));
        // An empty range has no extremes: minmax_element would return its end, which must not be
        // read.
        if (a == b) return 0;
        const auto [lo, hi] = std::minmax_element(a, b);
        return *hi - *lo;
    }

    // Members are built in this order. The timer, DOS and the AdLib take the machine, and the
    // AdLib also takes the core held by chip, so machine stays first and chip stays ahead of
    // adlib.
    pc::Machine machine;
    pc::TimerTick timer;
    pc::Dos dos;
    pc::OplChip chip;
    pc::Adlib adlib;
    std::vector<int16_t> sound;
    std::string screen;
};

// A held organ tone on channel 1, restruck every 16 rows.
HscModule organ_module() {
    HscModule m(1);
    m.instrument(0, 0x00, 0x00);
    uint8_t* ins = &m.bytes[0];
    ins[0] = ins[1] = 0x21;   // sustained envelope, multiplier 1
    ins[6] = ins[7] = 0x05;   // sustain at full, slow release
    // Strikes at rows 0, 16, 32 and 48, so at row 18 the note of row 16 is still held.
    for (int row = 0; row < 64; row += 16) m.cell(0, row, 0, 49);
    return m;
}

// What the program notes while it runs, for the test to judge afterwards. The moments are virtual
// milliseconds and serve as bounds for swing().
struct Timeline {
    std::vector<uint8_t> status_at_2s, status_after_fade;
    uint32_t ticks_at_2s = 0;
    interrupt_handler tick_vector_after_stop = nullptr;
    double fade_ms = 0, silent_ms = 0, stop_ms = 0;
};
// A DOS program receives only argc and argv, so the test hands it everything else through these
// pointers, set before run_program().
const uint8_t* g_module = nullptr;
Timeline* g_timeline = nullptr;
pc::Machine* g_machine = nullptr;
pc::TimerTick* g_timer = nullptr;

double now_ms() { return g_machine->now() / 1e6; }
std::vector<uint8_t> read_status() {
    // Brings player_status up to date first; the copy then keeps this moment's values while the
    // player goes on.
    music_read_levels();
    return std::vector<uint8_t>(player_status, player_status + PLAYER_STATUS_BYTES);
}

int program(int, char**) {
    Timeline& t = *g_timeline;
    music_start(g_module);
    delay(2000);
    t.status_at_2s = read_status();
    t.ticks_at_2s = g_timer->ticks();
    music_fade_out();
    t.fade_ms = now_ms();
    delay(3600);   // 63 ticks are 3461 ms
    t.silent_ms = now_ms();
    // This second, from silent_ms to stop_ms, is where the test measures what the fade has left.
    delay(1000);
    t.status_after_fade = read_status();
    music_stop();
    t.stop_ms = now_ms();
    t.tick_vector_after_stop = g_machine->vector(pc::kUserTickVector);
    // Lets the clock run on, so that there is sound after the stop to measure.
    delay(500);
    return 0;
}

TEST(MusicOnPc, PlaysFromTheTickFadesToSilenceAndStops) {
    Pc pc;
    HscModule mod = organ_module();
    Timeline t;
    g_module = mod.data();
    g_timeline = &t;
    g_machine = &pc.machine;
    g_timer = &pc.timer;
    ASSERT_EQ(pc::run_program(pc.machine, program, 0, nullptr), 0);
    pc.adlib.update();

    // 36 ticks in 2 s, two a row: row 18 comes next, the note of row 16 is on.
    EXPECT_EQ(t.ticks_at_2s, 36u);
    EXPECT_EQ(t.status_at_2s[pc::kStatusRow], 18);
    EXPECT_EQ(t.status_at_2s[pc::kStatusPlaying], 0xFF);
    EXPECT_NE(t.status_at_2s[pc::kStatusLevels], CHANNEL_SILENT);
    for (int c = 1; c < MUSIC_CHANNELS; ++c) EXPECT_EQ(t.status_at_2s[pc::kStatusLevels + c], CHANNEL_SILENT);

    const int playing = pc.swing(200, 2000);
    const int faded = pc.swing(t.silent_ms, t.stop_ms);
    EXPECT_GT(playing, 10000) << "a loud tone while playing";
    EXPECT_LT(faded, playing / 100) << "below -40 dB after the fade";
    EXPECT_GT(pc.swing(t.fade_ms, t.fade_ms + 500), faded) << "the fade takes its time";
    // The range spans the stop itself, so a click there would make the swing larger than what the
    // fade had left.
    EXPECT_LE(pc.swing(t.silent_ms, t.stop_ms + 500), faded) << "the stop makes no click";
    EXPECT_EQ(pc.swing(t.stop_ms + 100, t.stop_ms + 500), 0) << "nothing sounds after the stop";
    // swing() ignores a constant offset, so the resting level needs a comparison of its own.
    EXPECT_NEAR(pc.sound.back(), pc.sound.front(), 64) << "the output rests where it was before the start";

    EXPECT_NE(t.status_after_fade[pc::kStatusRow], t.status_at_2s[pc::kStatusRow]) << "the song went on";
    EXPECT_EQ(t.tick_vector_after_stop, nullptr) << "the BIOS's empty INT 1Ch is back";
    EXPECT_EQ(read_status()[pc::kStatusPlaying], 0);
}

int stop_loud_program(int, char**) {
    music_start(g_module);
    delay(1000);
    // Taken before music_stop(), so that the note's release falls within the 100 ms the test
    // leaves out.
    g_timeline->stop_ms = now_ms();
    music_stop();
    delay(500);
    return 0;
}

// Stopped in the middle of a loud note: the release ends it, no DC step is left.
TEST(MusicOnPc, StopWithoutFadeEndsTheNoteCleanly) {
    Pc pc;
    HscModule mod = organ_module();
    Timeline t;
    g_module = mod.data();
    g_timeline = &t;
    g_machine = &pc.machine;
    // g_timer is not set here because stop_loud_program does not read the ticks; a program that
    // does needs it pointed at this PC's timer.
    ASSERT_EQ(pc::run_program(pc.machine, stop_loud_program, 0, nullptr), 0);
    pc.adlib.update();
    ASSERT_GT(pc.swing(200, 1000), 10000);
    // A swing of 0 means the same value throughout: once the release is over, the output must not
    // move at all.
    EXPECT_EQ(pc.swing(t.stop_ms + 100, t.stop_ms + 500), 0);
    EXPECT_NEAR(pc.sound.back(), pc.sound.front(), 64);
}

int credit_program(int argc, char** argv) {
    music_startup(argc, argv);
    return 0;
}

TEST(MusicOnPc, CreditLineGoesThroughDosToTheScreen) {
    Pc pc;
    // Arrays rather than literals, because argv holds pointers to writable characters.
    char name[] = "KESTRAL.EXE", sw[] = "/#";
    char* argv[] = {name, sw, nullptr};
    pc::run_program(pc.machine, credit_program, 2, argv);
    EXPECT_EQ(pc.screen, std::string("- ") + pc::kPlayerCredit + "\r\n");
}

}  // namespace
