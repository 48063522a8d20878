// The kernels' real-mode memory on the host: the 64 KiB at kFarSegment and
// the paragraphs past it that a higher segment reaches.
#include "cpu_kernels.h"

namespace {
uint8_t far_memory[0x10000 + 0x100];
uint8_t& far_byte(uint16_t segment, uint16_t offset) {
    return far_memory[(uint32_t{segment} - kFarSegment) * 16 + offset];
}
}  // namespace

void far_write_fs(uint16_t segment, uint16_t offset, uint8_t value) { far_byte(segment, offset) = value; }
uint8_t far_read_gs(uint16_t segment, uint16_t offset) { return far_byte(segment, offset); }
