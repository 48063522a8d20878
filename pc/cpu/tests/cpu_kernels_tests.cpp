// The CPU kernels (kernels/cpu_kernels.cpp) on the host and, built with
// g++ -m16 into KERNELS.EXE, on the emulated CPU with the timer tick
// hooked: the same checksum for each. And RUNTEST.EXE, the DOS start-up
// and interrupt stub's own test, on the emulated CPU as in DOSBox.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/dos_cpu.h"
#include "kernels/cpu_kernels.h"
#include "pc.h"

namespace pc {
namespace {

constexpr uint16_t kDebugPort = 0xE9;

std::vector<uint8_t> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DebugPort {
    std::vector<uint8_t> bytes;
    static void out(void* self, uint16_t, uint8_t value) { static_cast<DebugPort*>(self)->bytes.push_back(value); }
    uint32_t word(size_t i) const {
        return static_cast<uint32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16) |
               uint32_t{bytes[4 * i + 3]} << 24;
    }
};

int run_dos(Pc& pc, const char* path, const std::string& tail) {
    DosCpu dos(pc.machine, kDefaultInstructionsPerSecond);
    const std::vector<uint8_t> file = file_bytes(path);
    EXPECT_FALSE(file.empty()) << path;
    std::string error;
    EXPECT_TRUE(dos.load(file.data(), file.size(), path, tail, error)) << error;
    return dos.run();
}

TEST(CpuKernels, TheHostAndKernelsExeAgreeWithTheTickTaken) {
    Pc pc;
    DebugPort port;
    pc.machine.map_ports(kDebugPort, kDebugPort, PortHandlers{nullptr, DebugPort::out, &port});
    ASSERT_EQ(run_dos(pc, KERNELS_EXE, ""), 0)
        << "1: no tick came while the kernels ran; " << port.bytes.size() << " bytes sent";
    ASSERT_EQ(port.bytes.size(), 4u * static_cast<unsigned>(kCpuKernelCount + 1));
    for (int i = 0; i < kCpuKernelCount; ++i)
        EXPECT_EQ(port.word(static_cast<size_t>(i)), kCpuKernels[i].run(kCpuKernelSeed)) << kCpuKernels[i].name;
    EXPECT_GE(port.word(static_cast<size_t>(kCpuKernelCount)), 3u) << "ticks taken while the kernels ran";
}

TEST(CpuKernels, RuntestExeKeepsRegistersAndGetsItsCommandLine) {
    Pc pc;
    EXPECT_EQ(run_dos(pc, RUNTEST_EXE, "  one   two"), 0)
        << "1: a register changed under the tick, 2: no tick, 3: no constructor, 4: the command line";
}

}  // namespace
}  // namespace pc
