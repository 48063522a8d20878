// The player's tick against libadplug's ChscPlayer::update() on the shipped
// module, in the same run. Ours drives the AdLib ports with the card's
// status-read waits (41 port reads a register, as on DOS); libadplug's
// update() is timed twice: through a Copl on the same ports and waits (how
// the previous player drove the card) and into a bare Copl that only keeps
// the register, its cost without any card. Ours is timed as the whole tick
// handler and as the song alone (hsc_song_tick: update()'s share, without the
// status block). The ports are a sink that keeps the last byte. Prints the
// CPU per tick and the ratios; asserts nothing.
#include <adplug/opl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "assets.h"
#include "hsc_song.h"
#include "libadplug_hsc.h"
#include "music.h"
#include "pc_io.h"

uint8_t player_status[PLAYER_STATUS_BYTES];

// The platform both players see: music_tick_platform.cpp, in a file of its
// own so that a port access is an opaque call for both, as on the machine.
interrupt_handler bench_tick_vector();

namespace {

// The AdLib guide's waits: 3.3 us after a register select, 23 us after a
// data write, as status-port reads on the original card.
constexpr int SELECT_WAIT_READS = 6, DATA_WAIT_READS = 35;

class SinkOpl : public Copl {
public:
    explicit SinkOpl(bool through_ports) : through_ports_(through_ports) { currType = TYPE_OPL2; }
    void write(int reg, int val) override {
        ++writes;
        if (!through_ports_) {
            last_write = static_cast<uint16_t>(reg << 8 | val);
            return;
        }
        outportb(0x388, static_cast<uint8_t>(reg));
        for (int i = 0; i < SELECT_WAIT_READS; ++i) inportb(0x388);
        outportb(0x389, static_cast<uint8_t>(val));
        for (int i = 0; i < DATA_WAIT_READS; ++i) inportb(0x388);
    }
    void init() override {
        for (int reg = 0x01; reg <= 0xF5; ++reg) write(reg, 0);
    }
    long writes = 0;
    uint16_t last_write = 0;

private:
    bool through_ports_;
};

constexpr int TICKS_PER_PASS = 2048;  // 112.5 s of the shipped module
constexpr int PASSES = 40;
constexpr int ROUNDS = 5;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void song_tick() { hsc_song_tick(); }

// The whole tick handler (song, status block, fade check), or the song alone:
// what update() does, without the status block that libadplug has no part of.
double ours_ns_per_tick(bool song_alone) {
    music_start(hsc_module, HSC_MODULE_BYTES);
    const interrupt_handler tick = song_alone ? song_tick : bench_tick_vector();
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < PASSES * TICKS_PER_PASS; ++t) tick();
    const double s = seconds_since(t0);
    music_stop();
    return s * 1e9 / (PASSES * TICKS_PER_PASS);
}

long song_writes = 0;  // register writes of the timed ticks

double libadplug_ns_per_tick(bool through_ports) {
    SinkOpl opl(through_ports);
    music_test::LibadplugHsc player(opl, hsc_module, HSC_MODULE_BYTES);
    if (!player.loaded()) {
        std::fprintf(stderr, "bench_music_tick: libadplug did not load the module\n");
        std::exit(1);
    }
    opl.writes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < PASSES * TICKS_PER_PASS; ++t) player.update();
    const double s = seconds_since(t0);
    song_writes = opl.writes;
    return s * 1e9 / (PASSES * TICKS_PER_PASS);
}

}  // namespace

int main() {
    double ours = 1e30, song = 1e30, ported = 1e30, bare = 1e30;
    for (int r = 0; r < ROUNDS; ++r) {  // interleaved; the best round of each
        ours = std::min(ours, ours_ns_per_tick(false));
        song = std::min(song, ours_ns_per_tick(true));
        ported = std::min(ported, libadplug_ns_per_tick(true));
        bare = std::min(bare, libadplug_ns_per_tick(false));
    }
    const double ticks = static_cast<double>(PASSES) * TICKS_PER_PASS;
    std::printf(
        "bench_music_tick: shipped module, %d passes of %d ticks (%.1f register writes a tick), best of %d rounds\n",
        PASSES, TICKS_PER_PASS, song_writes / ticks, ROUNDS);
    std::printf(
        "bench_music_tick: ours %.0f ns a tick (the song alone %.0f); libadplug update() %.0f ns on the same"
        " AdLib ports, %.0f ns bare\n",
        ours, song, ported, bare);
    std::printf(
        "bench_music_tick: ratio ours / libadplug on the same ports %.2f, the song alone %.2f (target at most 1.0)\n",
        ours / ported, song / ported);
    std::printf("bench_music_tick: ours / libadplug bare %.2f: the card's waits, %d port reads a register\n",
                ours / bare, SELECT_WAIT_READS + DATA_WAIT_READS);
    return 0;
}
