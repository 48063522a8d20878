/*
 * Plays a module through the viewer's music code on an emulated PC and records the sound as a WAV
 * file. play_on_pc wires one StandIn into the machine's ports, services and timer event, hands the
 * module and length to program through globals, then runs it. Each timer event raises the timer
 * interrupt, INT 08h passes it on to INT 1Ch, and register writes end up in adlib_out, which
 * renders the sound up to the present before it changes the chip.
 */
#include "bench_music_machine.h"

#include <adplug/nemuopl.h>

#include <cstdio>

#include "../viewer/music.h"
#include "hsc_module.h"
#include "machine.h"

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
    // The 28 positions run through patterns 0 to 11 twice, then 0 to 3.
    for (int p = 0; p < kPositions; ++p) m[pc::kHscOrderOffset + p] = static_cast<uint8_t>(p % kPatterns);
    m[pc::kHscOrderOffset + kPositions] = pc::kHscOrderMarker;
    for (int p = kPositions + 1; p < static_cast<int>(pc::kHscOrderEntries); ++p) m[pc::kHscOrderOffset + p] = 0xFF;
    for (int p = 0; p < kPatterns; ++p)
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < 9; ++c)
                if ((row + c) % (c + 2) == 0) {
                    // A cell is two bytes and a row nine cells, so row 2 of channel 0 lies 36
                    // bytes into its pattern. In pattern 1 that cell gets 25 + (5 + 2) % 48 = 32;
                    // its second byte stays zero.
                    const size_t at = pc::kHscPatternsOffset + p * pc::kHscPatternBytes + (row * 9 + c) * 2;
                    m[at] = static_cast<uint8_t>(25 + (p * 5 + row + c * 7) % 48);
                }
    return m;
}

// ---- stand-in devices until the platform's own are merged ----
constexpr pc::Nanoseconds kTickNs = 65536ull * pc::kNsPerSecond / 1193182;

struct StandIn {
    pc::Machine machine;
    CNemuopl chip{static_cast<int>(kRateHz)};
    uint8_t selected = 0;
    uint64_t rendered = 0;
    int tick_event = -1;
    uint64_t ticks = 0;
    FILE* wav = nullptr;
    std::vector<short> buffer;

    void render_to(pc::Nanoseconds t) {
        // Counting frames from time zero, not from the last call, keeps rounding from adding up.
        // The 128-bit product cannot overflow before the division.
        const uint64_t due = static_cast<uint64_t>((static_cast<unsigned __int128>(t) * kRateHz) / pc::kNsPerSecond);
        while (rendered < due) {
            const int n = static_cast<int>(due - rendered > 512 ? 512 : due - rendered);
            buffer.resize(2 * n);
            chip.update(buffer.data(), n);
            std::fwrite(buffer.data(), sizeof(short), 2 * n, wav);
            rendered += n;
        }
    }
};

void adlib_out(void* d, uint16_t port, uint8_t v) {
    auto* s = static_cast<StandIn*>(d);
    if (port == 0x388) {
        s->selected = v;
        return;
    }
    // Samples before this moment belong to the old register values, so the chip must catch up
    // before the write.
    s->render_to(s->machine.now());
    s->chip.write(s->selected, v);
}
uint8_t adlib_in(void*, uint16_t) { return 0x06; }
void on_tick(void* d, pc::Nanoseconds) {
    auto* s = static_cast<StandIn*>(d);
    s->machine.raise_irq(pc::kIrqTimer);
    // Due times are multiples of the period from time zero, so handling one tick late does not
    // shift the later ones.
    s->machine.arm_event(s->tick_event, ++s->ticks * kTickNs);
}
void int08(void* d, cpu_regs&) {
    cpu_regs r{};
    static_cast<StandIn*>(d)->machine.interrupt(0x1C, r);
}
void int21(void* d, cpu_regs& r) {
    auto* s = static_cast<StandIn*>(d);
    // AH=25h sets the vector numbered in AL and AH=35h reads it back; other functions leave the
    // registers untouched.
    if ((r.ax >> 8) == 0x25) s->machine.set_vector(r.ax & 0xFF, r.vector);
    if ((r.ax >> 8) == 0x35) r.vector = s->machine.vector(r.ax & 0xFF);
}

void write_wav_header(FILE* f, uint64_t frames) {
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t data = static_cast<uint32_t>(frames * 4);
    std::fwrite("RIFF", 1, 4, f); u32(36 + data); std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16); u16(1); u16(2); u32(kRateHz); u32(kRateHz * 4); u16(4); u16(16);
    std::fwrite("data", 1, 4, f); u32(data);
}

const uint8_t* g_module = nullptr;
double g_seconds = 0;
int program(int, char**) {
    music_start(g_module);
    const uint64_t ms = static_cast<uint64_t>(g_seconds * 1000);
    for (uint64_t i = 0; i < ms; ++i) delay(1);
    music_stop();
    return 0;
}

}  // namespace

std::vector<uint8_t> module_bytes() { return synthetic_module(); }
const char* module_name() { return "synthetic, 12 patterns, 28 positions"; }

double play_on_pc(const uint8_t* module, double seconds, const std::string& wav_path) {
    auto* s = new StandIn;
    s->wav = std::fopen(wav_path.c_str(), "wb");
    write_wav_header(s->wav, 0);
    s->machine.map_ports(0x388, 0x389, pc::PortHandlers{adlib_in, adlib_out, s});
    s->machine.set_service(0x08, int08, s);
    s->machine.set_service(0x21, int21, s);
    s->tick_event = s->machine.add_event(on_tick, s);
    s->machine.arm_event(s->tick_event, ++s->ticks * kTickNs);
    g_module = module;
    g_seconds = seconds;
    pc::run_program(s->machine, program, 0, nullptr);
    // Rendering otherwise happens only on register writes, so the sound after the last one would
    // be lost.
    s->render_to(s->machine.now());
    // The first header only held the place with a length of zero; the same 44 bytes are
    // overwritten now that the frame count is known.
    std::fseek(s->wav, 0, SEEK_SET);
    write_wav_header(s->wav, s->rendered);
    std::fclose(s->wav);
    const double out = static_cast<double>(s->rendered) / kRateHz;
    delete s;
    return out;
}

}  // namespace bench_music
