// The DAC through its ports: index auto-increment after every third
// access, 6-bit components, the shared index of reads and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine.h"
#include "video/vga.h"

namespace pc {
namespace {

// Plays scripted port accesses against a fresh machine with a VGA attached and checks each value
// read back. A case is a list of writes and expected reads, run strictly in order because the
// accesses move the DAC's index and its place within a red-green-blue triplet, so what a read
// returns depends on everything before it. A separate test then sends all 256 entries through the
// same ports.
struct PortOp {
    bool read;
    uint16_t port;
    uint8_t value;  // written, or expected when read
};
constexpr PortOp W(uint16_t port, uint8_t value) { return {false, port, value}; }
constexpr PortOp R(uint16_t port, uint8_t expect) { return {true, port, expect}; }

struct DacCase {
    // Becomes part of the gtest name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<PortOp> ops;
};

class DacPorts : public ::testing::TestWithParam<DacCase> {};

TEST_P(DacPorts, ReadsBackWhatTheDacHolds) {
    Machine machine;
    Vga vga(machine);
    int step = 0;
    for (const PortOp& op : GetParam().ops) {
        // A mismatch doesn't end the case: later accesses still run. The step is printed before
        // std::hex takes effect, so it stays decimal and counts from 0 over writes as well as
        // reads.
        if (op.read)
            EXPECT_EQ(machine.in(op.port), op.value) << "access " << step << " (port 0x" << std::hex << op.port << ")";
        else
            machine.out(op.port, op.value);
        ++step;
    }
}

// In the wrap case the three 9s fill entry 255, so 8, 7, 6 land in entry 0, where the read starts.
INSTANTIATE_TEST_SUITE_P(
    Vga, DacPorts,
    ::testing::Values(
        DacCase{"write_then_read_one_entry",
                {W(0x3C8, 5), W(0x3C9, 10), W(0x3C9, 20), W(0x3C9, 30), W(0x3C7, 5), R(0x3C9, 10), R(0x3C9, 20),
                 R(0x3C9, 30)}},
        DacCase{"components_keep_six_bits",
                {W(0x3C8, 7), W(0x3C9, 0xFF), W(0x3C9, 0x40), W(0x3C9, 0x7F), W(0x3C7, 7), R(0x3C9, 63), R(0x3C9, 0),
                 R(0x3C9, 63)}},
        DacCase{"write_index_moves_on_after_three",
                {W(0x3C8, 1), W(0x3C9, 1), W(0x3C9, 2), R(0x3C8, 1), W(0x3C9, 3), R(0x3C8, 2), W(0x3C9, 4), W(0x3C9, 5),
                 W(0x3C9, 6), W(0x3C7, 2), R(0x3C9, 4), R(0x3C9, 5), R(0x3C9, 6)}},
        DacCase{"read_index_moves_on_after_three",
                {W(0x3C8, 3), W(0x3C9, 1), W(0x3C9, 2), W(0x3C9, 3), W(0x3C9, 4), W(0x3C9, 5), W(0x3C9, 6), W(0x3C7, 3),
                 R(0x3C9, 1), R(0x3C9, 2), R(0x3C9, 3), R(0x3C8, 4), R(0x3C9, 4)}},
        DacCase{"index_wraps_from_255_to_0",
                {W(0x3C8, 255), W(0x3C9, 9), W(0x3C9, 9), W(0x3C9, 9), W(0x3C9, 8), W(0x3C9, 7), W(0x3C9, 6),
                 W(0x3C7, 0), R(0x3C9, 8), R(0x3C9, 7), R(0x3C9, 6)}},
        DacCase{"a_half_written_entry_is_not_stored",
                {W(0x3C8, 9), W(0x3C9, 1), W(0x3C9, 2), W(0x3C8, 9), W(0x3C9, 11), W(0x3C9, 12), W(0x3C9, 13),
                 W(0x3C7, 9), R(0x3C9, 11), R(0x3C9, 12), R(0x3C9, 13)}},
        DacCase{"new_read_index_restarts_the_triplet",
                {W(0x3C8, 4), W(0x3C9, 21), W(0x3C9, 22), W(0x3C9, 23), W(0x3C7, 4), R(0x3C9, 21), W(0x3C7, 4),
                 R(0x3C9, 21), R(0x3C9, 22)}},
        DacCase{"state_tells_the_last_direction", {W(0x3C7, 0), R(0x3C7, 3), W(0x3C8, 0), R(0x3C7, 0)}},
        DacCase{"pixel_mask_reads_back", {R(0x3C6, 0xFF), W(0x3C6, 0x0F), R(0x3C6, 0x0F)}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A full palette through the ports, as a program's fade writes it.
TEST(VgaDac, FullPaletteRoundTrip) {
    Machine machine;
    Vga vga(machine);
    machine.out(0x3C8, 0);
    // 768 is 256 entries of three components. The cast drops only multiples of 256, which leaves
    // the low six bits intact: i = 40 gives 280, sent as 24, and 280 & 0x3F is 24 too.
    for (int i = 0; i < 768; ++i) machine.out(0x3C9, static_cast<uint8_t>(i * 7));
    machine.out(0x3C7, 0);
    // ASSERT stops at the first mismatch, since one slipped component would make the following
    // reads fail as well.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(machine.in(0x3C9), (i * 7) & 0x3F) << i;
    // Component 767 is the last of entry 255: 5369 & 0x3F = 57, read here without the ports.
    EXPECT_EQ(vga.dac_entry(255)[2], (767 * 7) & 0x3F);
}

}  // namespace
}  // namespace pc
