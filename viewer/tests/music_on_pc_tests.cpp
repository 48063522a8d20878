// The player on the assembled PC: the BIOS timer tick, DOS INT 21h, the
// video BIOS and the AdLib rendering Nuked OPL3, as the viewer runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets.h"
#include "core/timer_tick.h"
#include "hsc_module.h"
#include "hsc_player.h"
#include "music.h"
#include "music_fixture.h"
#include "pc.h"

namespace {

using music_test::HscModule;

// The assembled PC with its sound recorded.
struct Pc {
    Pc() { pc.adlib.set_sink(pc::SoundSink{record, this}); }
    static void record(void* self, const int16_t* s, size_t n) {
        auto& v = static_cast<Pc*>(self)->sound;
        v.insert(v.end(), s, s + n);
    }
    size_t frame_at_ms(double ms) const { return static_cast<size_t>(ms * pc::kSoundRateHz / 1000); }
    // Largest swing of the sound between two moments: the tone's size, DC ignored.
    int swing(double from_ms, double to_ms) const {
        const auto a = sound.begin() + static_cast<std::ptrdiff_t>(std::min(sound.size(), frame_at_ms(from_ms)));
        const auto b = sound.begin() + static_cast<std::ptrdiff_t>(std::min(sound.size(), frame_at_ms(to_ms)));
        if (a == b) return 0;
        const auto [lo, hi] = std::minmax_element(a, b);
        return *hi - *lo;
    }
    // Text row r of the screen as characters.
    std::string row(int r) const {
        const uint8_t* text = pc.machine.text_memory();
        std::string line;
        for (int c = 0; c < 80; ++c) line += static_cast<char>(text[(r * 80 + c) * 2]);
        return line;
    }

    pc::Pc pc;
    std::vector<int16_t> sound;
};

// A held organ tone on channel 1, restruck every 16 rows.
HscModule organ_module() {
    HscModule m(1);
    m.instrument(0, 0x00, 0x00);
    uint8_t* ins = &m.bytes[0];
    ins[0] = ins[1] = 0x21;  // sustained envelope, multiplier 1
    ins[6] = ins[7] = 0x05;  // sustain at full, slow release
    for (int row = 0; row < 64; row += 16) m.cell(0, row, 0, 49);
    return m;
}

struct Timeline {
    std::vector<uint8_t> status_at_2s, status_after_fade;
    uint32_t ticks_at_2s = 0;
    interrupt_handler tick_vector_after_stop = nullptr;
    double fade_ms = 0, silent_ms = 0, stop_ms = 0;
};
const music_test::HscModule* g_module = nullptr;
Timeline* g_timeline = nullptr;
pc::Machine* g_machine = nullptr;
pc::TimerTick* g_timer = nullptr;

double now_ms() { return static_cast<double>(g_machine->now()) / 1e6; }
std::vector<uint8_t> read_status() {
    music_read_levels();
    return std::vector<uint8_t>(player_status, player_status + PLAYER_STATUS_BYTES);
}

int program(int, char**) {
    Timeline& t = *g_timeline;
    music_start(g_module->data(), g_module->size());
    delay(2000);
    t.status_at_2s = read_status();
    t.ticks_at_2s = g_timer->ticks();
    music_fade_out();
    t.fade_ms = now_ms();
    delay(3600);  // 63 ticks are 3461 ms
    t.silent_ms = now_ms();
    delay(1000);
    t.status_after_fade = read_status();
    music_stop();
    t.stop_ms = now_ms();
    t.tick_vector_after_stop = g_machine->vector(pc::kUserTickVector);
    delay(500);
    return 0;
}

TEST(MusicOnPc, PlaysFromTheTickFadesToSilenceAndStops) {
    Pc pc;
    HscModule mod = organ_module();
    Timeline t;
    g_module = &mod;
    g_timeline = &t;
    g_machine = &pc.pc.machine;
    g_timer = &pc.pc.timer_tick;
    ASSERT_EQ(pc::run_program(pc.pc.machine, program, 0, nullptr), 0);
    pc.pc.adlib.update();

    // 36 ticks in 2 s, two a row: row 18 comes next, the note of row 16 is on.
    EXPECT_EQ(t.ticks_at_2s, 36u);
    EXPECT_EQ(t.status_at_2s[PLAYER_STATUS_ROW], 18);
    EXPECT_EQ(t.status_at_2s[PLAYER_STATUS_PLAYING], 0xFF);
    EXPECT_NE(t.status_at_2s[PLAYER_STATUS_LEVELS], CHANNEL_SILENT);
    for (int c = 1; c < MUSIC_CHANNELS; ++c)
        EXPECT_EQ(t.status_at_2s[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)], CHANNEL_SILENT);

    const int playing = pc.swing(200, 2000);
    const int faded = pc.swing(t.silent_ms, t.stop_ms);
    EXPECT_GT(playing, 10000) << "a loud tone while playing";
    EXPECT_LT(faded, playing / 100) << "below -40 dB after the fade";
    EXPECT_GT(pc.swing(t.fade_ms, t.fade_ms + 500), faded) << "the fade takes its time";
    EXPECT_LE(pc.swing(t.silent_ms, t.stop_ms + 500), faded) << "the stop makes no click";
    EXPECT_EQ(pc.swing(t.stop_ms + 100, t.stop_ms + 500), 0) << "nothing sounds after the stop";
    EXPECT_NEAR(pc.sound.back(), pc.sound.front(), 64) << "the output rests where it was before the start";

    EXPECT_NE(t.status_after_fade[PLAYER_STATUS_ROW], t.status_at_2s[PLAYER_STATUS_ROW]) << "the song went on";
    EXPECT_EQ(t.tick_vector_after_stop, nullptr) << "the BIOS's empty INT 1Ch is back";
    EXPECT_EQ(read_status()[PLAYER_STATUS_PLAYING], 0);
}

int stop_loud_program(int, char**) {
    music_start(g_module->data(), g_module->size());
    delay(1000);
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
    g_module = &mod;
    g_timeline = &t;
    g_machine = &pc.pc.machine;
    ASSERT_EQ(pc::run_program(pc.pc.machine, stop_loud_program, 0, nullptr), 0);
    pc.pc.adlib.update();
    ASSERT_GT(pc.swing(200, 1000), 10000);
    EXPECT_EQ(pc.swing(t.stop_ms + 100, t.stop_ms + 500), 0);
    EXPECT_NEAR(pc.sound.back(), pc.sound.front(), 64);
}

int credit_program(int argc, char** argv) {
    music_startup(argc, argv);
    return 0;
}

TEST(MusicOnPc, CreditLineStandsUnderTheCommandLine) {
    Pc pc;
    pc.pc.show_prompt("KESTRAL /#");
    const int prompt_row = pc.pc.video_bios.cursor_row() - 1;
    ASSERT_NE(pc.row(prompt_row).find("KESTRAL /#"), std::string::npos) << pc.row(prompt_row);
    char name[] = "KESTRAL.EXE", sw[] = "/#";
    char* argv[] = {name, sw, nullptr};
    pc::run_program(pc.pc.machine, credit_program, 2, argv);

    const std::string credit = std::string("- ") + PLAYER_CREDIT;
    EXPECT_EQ(pc.row(prompt_row + 1), credit + std::string(80 - credit.size(), ' '));
    EXPECT_EQ(pc.pc.video_bios.cursor_row(), prompt_row + 2);
    EXPECT_EQ(pc.pc.video_bios.cursor_column(), 0);
}

// The shipped module, once through and into the repeat, checked tick by tick.
struct ShippedRun {
    int ticks = 0;
    int bad_levels = 0;              // ticks where a level broke the countdown rule
    std::vector<uint8_t> positions;  // in the order first reached after each change
    bool channel_played[MUSIC_CHANNELS] = {};
};
ShippedRun* g_run = nullptr;

int shipped_program(int, char**) {
    ShippedRun& r = *g_run;
    music_start(hsc_module, HSC_MODULE_BYTES);
    std::vector<uint8_t> before = read_status();
    uint32_t tick = g_timer->ticks();
    r.positions.push_back(before[PLAYER_STATUS_POSITION]);
    while (r.ticks < 2300) {  // 112.5 s a pass: 2048 ticks, then some of the repeat
        delay(1);
        if (g_timer->ticks() == tick) continue;
        tick = g_timer->ticks();
        ++r.ticks;
        const std::vector<uint8_t> now = read_status();
        for (int c = 0; c < MUSIC_CHANNELS; ++c) {
            const uint8_t was = before[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)],
                          level = now[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)];
            const bool fresh = now[static_cast<size_t>(PLAYER_STATUS_NEW_NOTES + c)] == 0xFF;
            const uint8_t counted = was == CHANNEL_SILENT || was == 0 ? CHANNEL_SILENT : was - 1;
            if (fresh ? level > 15 : level != counted) ++r.bad_levels;
            r.channel_played[c] |= fresh;
        }
        if (now[PLAYER_STATUS_POSITION] != r.positions.back()) r.positions.push_back(now[PLAYER_STATUS_POSITION]);
        before = now;
    }
    music_stop();
    return 0;
}

TEST(MusicOnPc, ShippedModuleLoopsAndItsLevelsFollowTheRules) {
    EXPECT_EQ(hsc_module_bytes(hsc_module), HSC_MODULE_BYTES);
    EXPECT_TRUE(hsc_module_playable(hsc_module));

    pc::Pc machine;  // no sound sink: the card takes the writes and renders nothing
    ShippedRun r;
    g_run = &r;
    g_timer = &machine.timer_tick;
    ASSERT_EQ(pc::run_program(machine.machine, shipped_program, 0, nullptr), 0);

    EXPECT_EQ(r.bad_levels, 0);
    std::vector<uint8_t> expected;
    for (int p = 0; p < 28; ++p) expected.push_back(static_cast<uint8_t>(p));
    expected.push_back(28);  // the jump entry, then the repeat from the start
    expected.push_back(0);
    ASSERT_GE(r.positions.size(), expected.size());
    EXPECT_EQ(
        std::vector<uint8_t>(r.positions.begin(), r.positions.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected);
    int channels = 0;
    for (bool played : r.channel_played) channels += played;
    EXPECT_GE(channels, 6) << "the activity bar has something to show";
}

}  // namespace
