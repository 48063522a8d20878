// The AdLib: register writes at their sample, the rendering in step with
// the virtual clock, and the timers that the card detection relies on.
#include <gtest/gtest.h>

#include <adplug/opl.h>

#include <string>
#include <vector>

#include "core/machine.h"
#include "sound/adlib.h"
#include "sound/opl_cores.h"

namespace pc {
namespace {

// An OPL that notes each write as "frame:reg=val" (frame = frames rendered
// before it) and renders a ramp so the sink's samples can be traced.
class RecordingOpl : public Copl {
public:
    std::vector<std::string> log;
    uint64_t frames = 0;
    void write(int reg, int val) override {
        char line[32];
        std::snprintf(line, sizeof line, "%llu:%02X=%02X", static_cast<unsigned long long>(frames), reg, val);
        log.push_back(line);
    }
    void init() override {}
    void update(short* buf, int samples) override {
        for (int i = 0; i < samples; ++i) {
            buf[2 * i] = static_cast<short>(frames + static_cast<uint64_t>(i));  // left
            buf[2 * i + 1] = -1;                                                 // right, dropped
        }
        frames += static_cast<uint64_t>(samples);
    }
};

struct Recorder {
    std::vector<int16_t> samples;
    size_t largest_chunk = 0;
    static void write(void* self, const int16_t* s, size_t n) {
        auto& r = *static_cast<Recorder*>(self);
        r.samples.insert(r.samples.end(), s, s + n);
        if (n > r.largest_chunk) r.largest_chunk = n;
    }
    SoundSink sink() { return SoundSink{write, this}; }
};

void write_reg(Machine& m, uint8_t reg, uint8_t value) {
    m.out(kAdlibAddressPort, reg);
    m.out(kAdlibDataPort, value);
}

void run_until(Machine& m, Nanoseconds t) {
    if (t > m.now()) m.advance(t - m.now());
}

TEST(Adlib, EachWriteLandsAtItsOwnSample) {
    Machine m;
    RecordingOpl chip;
    Adlib adlib(m, chip, 2);
    Recorder rec;
    adlib.set_sink(rec.sink());
    // 48 kHz: a frame every 20.833 us. Each write is at the data port's
    // access, two port cycles after the time asked for.
    const Nanoseconds at[] = {0, 1'000'000, 1'020'000, 1'030'000, 250'000'000};
    for (size_t i = 0; i < std::size(at); ++i) {
        run_until(m, at[i]);
        write_reg(m, static_cast<uint8_t>(0xA0 + i), static_cast<uint8_t>(i));
    }
    run_until(m, kNsPerSecond);
    adlib.update();
    EXPECT_EQ(chip.log, (std::vector<std::string>{"0:A0=00", "48:A1=01", "49:A2=02", "49:A3=03", "12000:A4=04"}));
    // The stream is continuous, mono (left channel), and as long as the time.
    ASSERT_EQ(rec.samples.size(), kSoundRateHz);
    for (size_t i = 0; i < rec.samples.size(); ++i) ASSERT_EQ(rec.samples[i], static_cast<int16_t>(i)) << i;
    // Between writes it is rendered by the periodic update, in small pieces.
    EXPECT_LE(rec.largest_chunk, kSoundRateHz * kSoundUpdateNs / kNsPerSecond + 1);
}

TEST(Adlib, WithoutSinkTheChipTakesWritesButRendersNothing) {
    Machine m;
    RecordingOpl chip;
    Adlib adlib(m, chip, 2);
    m.advance(kNsPerSecond);
    write_reg(m, 0xB0, 0x31);
    EXPECT_EQ(chip.frames, 0u);
    EXPECT_EQ(chip.log, std::vector<std::string>{"0:B0=31"});
    EXPECT_EQ(adlib.frames_rendered(), kSoundRateHz);
}

TEST(Adlib, TimerStatusAsCardDetectionSeesIt) {
    enum Op { kWrite, kWait, kRead };
    struct Step {
        Op op;
        uint32_t a;  // register, or microseconds to wait
        uint8_t b;   // value written, or status expected
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"classic detection with timer 1",
         {{kWrite, 4, 0x60},
          {kWrite, 4, 0x80},
          {kRead, 0, 0x00},
          {kWrite, 2, 0xFF},
          {kWrite, 4, 0x21},
          {kWait, 100, 0},
          {kRead, 0, 0xC0},
          {kWrite, 4, 0x60},
          {kWrite, 4, 0x80},
          {kRead, 0, 0x00}}},
        {"timer 1 overflows after (256 - preset) * 80 us",
         {{kWrite, 2, 0xF0}, {kWrite, 4, 0x01}, {kWait, 1270, 0}, {kRead, 0, 0x00}, {kWait, 20, 0}, {kRead, 0, 0xC0}}},
        {"timer 2 counts in 320 us",
         {{kWrite, 3, 0xFF}, {kWrite, 4, 0x02}, {kWait, 300, 0}, {kRead, 0, 0x00}, {kWait, 30, 0}, {kRead, 0, 0xA0}}},
        {"a masked timer sets no flag, also not when unmasked later",
         {{kWrite, 2, 0xFF},
          {kWrite, 4, 0x41},
          {kWait, 1000, 0},
          {kRead, 0, 0x00},
          {kWrite, 4, 0x01},
          {kRead, 0, 0x00},
          {kWait, 80, 0},
          {kRead, 0, 0xC0}}},
        {"the flag comes back after a reset while the timer runs on",
         {{kWrite, 2, 0xFF},
          {kWrite, 4, 0x01},
          {kWait, 100, 0},
          {kRead, 0, 0xC0},
          {kWrite, 4, 0x80},
          {kRead, 0, 0x00},
          {kWait, 80, 0},
          {kRead, 0, 0xC0}}},
        {"a stopped timer does not count", {{kWrite, 2, 0xFF}, {kWait, 1000, 0}, {kRead, 0, 0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        RecordingOpl chip;
        Adlib adlib(m, chip, 2);
        int i = 0;
        for (const Step& s : c.steps) {
            ++i;
            if (s.op == kWrite) write_reg(m, static_cast<uint8_t>(s.a), s.b);
            if (s.op == kWait) m.advance(s.a * 1000);
            if (s.op == kRead) {
                const uint8_t status = m.in(kAdlibAddressPort);
                EXPECT_EQ(status & 0xE0, s.b) << "step " << i;
                EXPECT_EQ(status & 0x1F, opl::kStatusOpl2Bits);
            }
        }
    }
}

TEST(Adlib, NukedCoreSoundsFromTheKeyOnSample) {
    Machine m;
    OplChip opl = make_opl_chip(OplCore::nemuopl, kSoundRateHz);
    Adlib adlib(m, *opl.chip, opl.channels);
    Recorder rec;
    adlib.set_sink(rec.sink());
    // A plain sine-like tone on channel 1, keyed on at 10 ms.
    const uint8_t voice[][2] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x77}, {0xA0, 0x98},
                                {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x77}};
    for (const auto& r : voice) write_reg(m, r[0], r[1]);
    run_until(m, 10 * kNsPerMs);
    write_reg(m, 0xB0, 0x31);
    const size_t key_on = rec.samples.size();
    run_until(m, 60 * kNsPerMs);
    adlib.update();
    EXPECT_NEAR(static_cast<double>(key_on), 480, 1);
    int peak_before = 0, peak_after = 0;
    for (size_t i = 0; i < rec.samples.size(); ++i) {
        const int v = rec.samples[i] < 0 ? -rec.samples[i] : rec.samples[i];
        (i < key_on ? peak_before : peak_after) = std::max(i < key_on ? peak_before : peak_after, v);
    }
    EXPECT_EQ(peak_before, 0);
    EXPECT_GT(peak_after, 1000);
}

}  // namespace
}  // namespace pc
