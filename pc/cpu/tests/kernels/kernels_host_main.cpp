// The kernels' checksums on the host, one line "NAME XXXXXXXX" each, as
// KERNELS.EXE prints them (for the DOSBox comparison).
#include <cstdio>

#include "cpu_kernels.h"

int main() {
    for (int i = 0; i < kCpuKernelCount; ++i)
        std::printf("%s %08X\n", kCpuKernels[i].name, static_cast<unsigned>(kCpuKernels[i].run(kCpuKernelSeed)));
    return 0;
}
