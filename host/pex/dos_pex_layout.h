// Where a 16-bit PEX run keeps what in its CPU's 1 MiB: the vector table
// and a fault stub per vector in low memory, the PEX's image at kLoadSegment,
// and the host's part after the image and its stack (thunks in the code
// segment, the service table, host data and argv in the data segment).
#pragma once

#include <cstdint>
#include <string>

#include "pex.h"
#include "pex/mz_pex.h"
#include "x86/cpu.h"

namespace pexhost::dos_pex {

constexpr uint32_t kParagraphBytes = 16, kSegmentBytes = 0x10000, kWordBytes = 4;
// Low memory: the vector table at 0, a fault stub per vector after it, then the PEX.
constexpr uint32_t kVectors = 256, kVectorBytes = 4;
constexpr uint16_t kStubSegment = 0x0050;
constexpr uint16_t kLoadSegment = 0x0100;
// Trap numbers: the service slots 0..255, then the host's own.
constexpr uint16_t kBiosTrap = PEX_SERVICE_SLOTS, kReturnTrap = PEX_SERVICE_SLOTS + 1, kFaultTrap = 0x200;  // + vector
// A thunk: the trap, then o32 ret back to the near 32-bit call that came in.
constexpr uint8_t kNearReturn32[] = {0x66, 0xC3};
constexpr uint8_t kHalt = 0xF4;
constexpr uint32_t kThunkBytes = x86::kTrapBytes + sizeof kNearReturn32;

// The segments of a loaded PEX and the offsets of the host's part.
struct Layout {
    uint16_t code_segment = 0, data_segment = 0;
    uint32_t stack_top = 0;
    // Offsets in the code segment.
    uint32_t return_thunk = 0, service_thunks = 0, bios_thunk = 0;
    // Offsets in the data segment.
    uint32_t table = 0, host_data = 0, arguments = 0;

    uint32_t code_linear(uint32_t offset) const { return uint32_t{code_segment} * kParagraphBytes + offset; }
    uint32_t data_linear(uint32_t offset) const { return uint32_t{data_segment} * kParagraphBytes + offset; }
};

// Places the host's part after mz's image and stack; false with a one-line
// reason in error when it does not fit within reach of both segments.
bool lay_out(const MzPexLayout& mz, Layout& layout, std::string& error);

// Writes the image, the vectors with their fault stubs and the host's
// thunks and service table into ram (x86::kMemoryBytes).
void fill_memory(const MzPexLayout& mz, const Layout& layout, uint8_t* ram);

}  // namespace pexhost::dos_pex
