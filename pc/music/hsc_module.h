// The HSC-Tracker module layout and a libadplug file provider that serves a
// module straight from memory, so the player loads it in place.
#pragma once

#include <adplug/fprovide.h>

#include <cstddef>
#include <cstdint>

namespace pc {

// HSC-Tracker layout: 128 instruments of 12 bytes, an order list of 51 bytes,
// then the patterns, each 64 rows x 9 channels x 2 bytes (note, effect).
constexpr size_t kHscInstruments = 128;
constexpr size_t kHscInstrumentBytes = 12;
constexpr size_t kHscOrderOffset = kHscInstruments * kHscInstrumentBytes;   // 1536
constexpr size_t kHscOrderEntries = 51;
constexpr size_t kHscPatternsOffset = kHscOrderOffset + kHscOrderEntries;  // 1587
constexpr size_t kHscRows = 64;
constexpr size_t kHscChannels = 9;
constexpr size_t kHscCellBytes = 2;
constexpr size_t kHscPatternBytes = kHscRows * kHscChannels * kHscCellBytes;  // 1152
constexpr size_t kHscMaxPatterns = 50;
// An order entry with bit 7 set is no pattern: 0x80..0xB1 jumps to the
// position in its low bits, anything above ends the song.
constexpr uint8_t kHscOrderMarker = 0x80;
constexpr uint8_t kHscOrderEndFirst = 0xB2;

// The module's length from its order list: the patterns that the positions
// before the first jump or end marker name (the highest plus one, at most 50).
// Positions after that marker are never reached in order and may be filler.
size_t hsc_module_bytes(const uint8_t* module);

// True when playing the order list can only ever reach patterns: position 0
// holds a pattern and the marker that ends the list jumps back to one (or ends
// the song, which restarts at position 0).
bool hsc_module_playable(const uint8_t* module);

// Any file name ending in ".hsc" opens the one module it was given.
class MemoryModuleProvider : public CFileProvider {
public:
    MemoryModuleProvider(const uint8_t* module, size_t bytes) : module_(module), bytes_(bytes) {}
    binistream* open(std::string name) const override;
    void close(binistream* stream) const override;

private:
    const uint8_t* module_;
    size_t bytes_;
};

}  // namespace pc
