// CPU kernels built twice, for the host and with g++ -m16 into KERNELS.EXE,
// whose checksums must agree: the instructions g++ code leans on and an
// emulated 386 can get wrong. Freestanding C++ (no library beyond
// <cstdint>), as the viewer's code is.
#pragma once

#include <cstdint>

struct CpuKernel {
    const char* name;
    uint32_t (*run)(uint32_t seed);
};

extern const CpuKernel kCpuKernels[];
extern const int kCpuKernelCount;

// The seed both builds start every kernel from.
constexpr uint32_t kCpuKernelSeed = 0x9E3779B9u;

// The platform's side: bytes at segment:offset in real-mode memory (the
// DOS build through FS and GS overrides, the host build in an array
// addressed by segment x 16 + offset), in the 64 KiB at kFarSegment.
constexpr uint16_t kFarSegment = 0x8000;  // 512 KiB: free RAM on the emulated PC, below the 640 KiB line
void far_write_fs(uint16_t segment, uint16_t offset, uint8_t value);
uint8_t far_read_gs(uint16_t segment, uint16_t offset);
