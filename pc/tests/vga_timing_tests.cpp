// Input status register 1 against the raster of mode 3: where bits 0 and 3
// are set, how long the retrace lasts and how many frames a second there
// are, as a program that polls the port measures them.
#include <gtest/gtest.h>

#include "core/machine.h"
#include "video/vga.h"
#include "video/vga_timing.h"

namespace pc {
namespace {

using vga::kDotsPerLine;
using vga::ns_at_dot;

struct StatusAt {
    uint64_t line;
    uint64_t dot;  // in the line
    uint8_t status;
};

class StatusPositions : public ::testing::TestWithParam<StatusAt> {};

TEST_P(StatusPositions, BitsFollowTheRaster) {
    const StatusAt& c = GetParam();
    for (uint64_t frame : {0u, 1u, 700u}) {
        Machine machine;
        Vga vga(machine);
        const uint64_t dot = frame * vga::kDotsPerFrame + c.line * kDotsPerLine + c.dot;
        machine.advance(ns_at_dot(dot));
        EXPECT_EQ(vga.input_status(), c.status) << "frame " << frame << " line " << c.line << " dot " << c.dot;
    }
}

INSTANTIATE_TEST_SUITE_P(Vga, StatusPositions,
                         ::testing::Values(StatusAt{0, 0, 0x00}, StatusAt{0, 719, 0x00}, StatusAt{0, 720, 0x01},
                                           StatusAt{0, 899, 0x01}, StatusAt{1, 0, 0x00}, StatusAt{399, 719, 0x00},
                                           StatusAt{399, 720, 0x01}, StatusAt{400, 0, 0x01}, StatusAt{411, 899, 0x01},
                                           StatusAt{412, 0, 0x09}, StatusAt{413, 899, 0x09}, StatusAt{414, 0, 0x01},
                                           StatusAt{448, 899, 0x01}),
                         [](const auto& case_info) {
                             return "line" + std::to_string(case_info.param.line) + "_dot" +
                                    std::to_string(case_info.param.dot);
                         });

// Measures through the port, 1 us a read: edges of one bit over a span.
struct Edges {
    int rising = 0;
    Nanoseconds first_rise = 0, first_fall = 0;
};
Edges poll(Machine& machine, uint8_t bit, Nanoseconds span) {
    Edges e;
    bool was = machine.in(vga::kPortInputStatus1)&bit;
    const Nanoseconds end = machine.now() + span;
    while (machine.now() < end) {
        const bool is = machine.in(vga::kPortInputStatus1)&bit;
        if (is && !was && e.rising++ == 0) e.first_rise = machine.now();
        if (!is && was && e.first_rise && !e.first_fall) e.first_fall = machine.now();
        was = is;
    }
    return e;
}

TEST(VgaTiming, SeventyFramesAVirtualSecond) {
    Machine machine;
    Vga vga(machine);
    // 28,322,000 / 404,100 = 70.0866: 700 retraces begin in the first 10 s.
    EXPECT_EQ(poll(machine, vga::kStatusVerticalRetrace, 10 * kNsPerSecond).rising, 700);
}

TEST(VgaTiming, RetraceLastsTwoLines) {
    Machine machine;
    Vga vga(machine);
    const Edges e = poll(machine, vga::kStatusVerticalRetrace, 20 * kNsPerMs);
    // 2 x 900 dots = 63.56 us, seen to within one read.
    const Nanoseconds length = e.first_fall - e.first_rise;
    EXPECT_GE(length, 63'000u);
    EXPECT_LE(length, 65'000u);
    // It begins at line 412 of frame 0.
    EXPECT_NEAR(static_cast<double>(e.first_rise), static_cast<double>(ns_at_dot(412 * kDotsPerLine)), 1000.0);
}

TEST(VgaTiming, HorizontalBlankingEveryLine) {
    Machine machine;
    Vga vga(machine);
    // In the first 400 lines bit 0 rises at the end of each line's 720 dots,
    // then stays set through the vertical blank (49 lines and the last blank).
    const Edges e = poll(machine, vga::kStatusDisplayDisabled, ns_at_dot(vga::kDotsPerFrame) - 2000);
    EXPECT_EQ(e.rising, 400);
    EXPECT_NEAR(static_cast<double>(e.first_fall - e.first_rise), 6355.0, 1000.0);  // 180 dots
}

// Held or read afresh, in any steps, from several phases near the start and
// far on in a long run, the port shows what the raster shows at that moment
// (its peek); read back to back, it shows every displayed line go into its
// blank and out.
TEST(VgaTiming, ReadsInAnyStepsShowTheRasterOfTheirMoment) {
    const Nanoseconds far_on = 1000 * ns_at_dot(vga::kDotsPerFrame);
    for (Nanoseconds start : {Nanoseconds{0}, Nanoseconds{1}, Nanoseconds{353}, Nanoseconds{999},
                              ns_at_dot(700 * vga::kDotsPerFrame - 5), far_on, far_on + 353})
        for (Nanoseconds step : {0u, 3'000u, 25'000u, 31'777u, 700'000u, 14'267'000u}) {
            SCOPED_TRACE(testing::Message() << "from " << start << " ns in steps of " << step << " ns");
            Machine machine;
            Vga vga(machine);
            machine.advance(start);
            const PortHandlers& h = machine.port_handlers(vga::kPortInputStatus1);
            int reads = 0, wrong = 0, changes = 0;
            uint8_t last = 0;
            for (const Nanoseconds end = machine.now() + 3 * ns_at_dot(vga::kDotsPerFrame); machine.now() < end;) {
                const uint8_t read = machine.in(vga::kPortInputStatus1);
                wrong += read != h.peek(h.device, vga::kPortInputStatus1, machine.now());
                changes += read != last;
                last = read;
                ++reads;
                machine.advance(step);
            }
            EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
            if (step == 0) {
                EXPECT_GE(changes, 3 * 2 * 400);  // 400 displayed lines a frame
            }
        }
}

TEST(VgaTiming, ClockConversionIsExact) {
    for (uint64_t dot : {0ull, 1ull, 899ull, 404'100ull, 28'322'000ull, 404'100ull * 1'000'000}) {
        const Nanoseconds t = ns_at_dot(dot);
        EXPECT_EQ(vga::dot_at(t), dot);
        if (t > 0) {
            EXPECT_LT(vga::dot_at(t - 1), dot);
        }
    }
    EXPECT_EQ(ns_at_dot(28'322'000), kNsPerSecond);
}

}  // namespace
}  // namespace pc
