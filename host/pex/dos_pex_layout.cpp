/*
 * Decides where the host's thunks, tables and arguments go after a PEX's image and stack, then
 * writes the image, vectors, thunks and service table to memory. lay_out only calculates and may
 * refuse; fill_memory checks nothing, so it needs a Layout that lay_out has accepted.
 */
#include "pex/dos_pex_layout.h"

#include <algorithm>
#include <cstring>

namespace pexhost::dos_pex {
namespace {

// Rounds up to a multiple of to: align(0x1234, 16) gives 0x1240.
uint32_t align(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

void put16(uint8_t* ram, uint32_t at, uint16_t value) {
    ram[at] = static_cast<uint8_t>(value);
    ram[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_trap(uint8_t* ram, uint32_t at, uint16_t number) {
    ram[at] = x86::kTrapOpcode[0];
    ram[at + 1] = x86::kTrapOpcode[1];
    put16(ram, at + 2, number);
}

// A trap, then the near return of a service thunk or a HLT where nothing
// may come back to.
void put_thunk(uint8_t* ram, uint32_t at, uint16_t number, bool returns) {
    put_trap(ram, at, number);
    if (returns)
        std::memcpy(ram + at + x86::kTrapBytes, kNearReturn32, sizeof kNearReturn32);
    else
        ram[at + x86::kTrapBytes] = kHalt;
}

}  // namespace

bool lay_out(const MzPexLayout& mz, Layout& layout, std::string& error) {
    Layout l;
    l.code_segment = static_cast<uint16_t>(kLoadSegment + mz.code_paragraph);
    l.data_segment = static_cast<uint16_t>(kLoadSegment + mz.data_paragraph);
    // A stack top of 0 counts as 64 KiB, which puts the host's part past the end of the data
    // segment, so the check below refuses such a PEX.
    l.stack_top = mz.stack_top ? mz.stack_top : kSegmentBytes;
    const uint32_t load = uint32_t{kLoadSegment} * kParagraphBytes;
    const uint32_t code = l.code_linear(0), data = l.data_linear(0);
    // The host's part: after the image and the stack, reached from both segments.
    const uint32_t area = align(std::max(load + mz.memory_bytes, data + l.stack_top), kParagraphBytes);
    const uint32_t thunks_end = area + kThunkBytes * (2 + PEX_SERVICE_SLOTS);
    const uint32_t table = align(thunks_end, kWordBytes);
    const uint32_t arguments = table + kWordBytes * PEX_SERVICE_SLOTS + sizeof(PexHostData);
    // The first test keeps the unsigned area - code from wrapping. The last two only make sure
    // that argv starts in reach; whether the words fit is checked in run.
    if (area < code || thunks_end - code > kSegmentBytes || arguments - data >= kSegmentBytes ||
        arguments >= x86::kMemoryBytes) {
        error = "its segments leave no room within 64 KiB for the host's tables";
        return false;
    }
    // One linear area gets a different offset in each segment: with code at 0x1000 and data at
    // 0x3000, linear 0x5000 is code offset 0x4000 and data offset 0x2000.
    l.return_thunk = area - code;
    l.service_thunks = l.return_thunk + kThunkBytes;
    l.bios_thunk = l.service_thunks + kThunkBytes * PEX_SERVICE_SLOTS;
    l.table = table - data;
    l.host_data = l.table + kWordBytes * PEX_SERVICE_SLOTS;
    l.arguments = arguments - data;
    // The caller's layout is set only on success.
    layout = l;
    return true;
}

void fill_memory(const MzPexLayout& mz, const Layout& layout, uint8_t* ram) {
    std::memcpy(ram + uint32_t{kLoadSegment} * kParagraphBytes, mz.load_module.data(), mz.load_module.size());
    for (uint32_t v = 0; v < kVectors; ++v) {
        put16(ram, v * kVectorBytes, static_cast<uint16_t>(v * x86::kTrapBytes));
        put16(ram, v * kVectorBytes + 2, kStubSegment);
        // Each vector has a stub of its own, so the trap number tells which one fired: INT 16h
        // goes through the entry at 0x58 and traps as 0x216.
        put_trap(ram, uint32_t{kStubSegment} * kParagraphBytes + v * x86::kTrapBytes,
                 static_cast<uint16_t>(kFaultTrap + v));
    }
    put_thunk(ram, layout.code_linear(layout.return_thunk), kReturnTrap, false);
    for (uint16_t slot = 0; slot < PEX_SERVICE_SLOTS; ++slot) {
        const uint32_t thunk = layout.service_thunks + kThunkBytes * slot;
        put_thunk(ram, layout.code_linear(thunk), slot, true);
        // The table holds offsets in the code segment, not linear addresses, because the PEX makes
        // near calls through it.
        std::memcpy(ram + layout.data_linear(layout.table + kWordBytes * slot), &thunk, kWordBytes);
    }
    put_thunk(ram, layout.code_linear(layout.bios_thunk), kBiosTrap, true);
}

}  // namespace pexhost::dos_pex
