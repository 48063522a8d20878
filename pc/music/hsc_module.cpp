/*
 * Works out a module's size and playability from its order list, and wraps its memory as a stream
 * for libadplug.
 */
#include "music/hsc_module.h"

#include <binstr.h>

namespace pc {

size_t hsc_module_bytes(const uint8_t* module) {
    const uint8_t* order = module + kHscOrderOffset;
    size_t patterns = 0;
    // Orders 0, 3, 1, 0xFF name patterns up to 3, so 4 are counted: 1587 + 4 * 1152 = 6195 bytes.
    for (size_t i = 0; i < kHscOrderEntries && !(order[i] & kHscOrderMarker); ++i)
        if (order[i] + 1u > patterns) patterns = order[i] + 1u;
    if (patterns > kHscMaxPatterns) patterns = kHscMaxPatterns;
    return kHscPatternsOffset + patterns * kHscPatternBytes;
}

bool hsc_module_playable(const uint8_t* module) {
    const uint8_t* order = module + kHscOrderOffset;
    size_t i = 0;
    while (i < kHscOrderEntries && !(order[i] & kHscOrderMarker)) {
        if (order[i] >= kHscMaxPatterns) return false;
        ++i;
    }
    if (i == 0) return false;
    if (i == kHscOrderEntries) return true;
    const uint8_t marker = order[i];
    const bool jumps = marker < kHscOrderEndFirst;
    // With two patterns before it, marker 0x81 jumps to position 1 and passes; 0x82 would land on
    // the marker itself and fails.
    return !jumps || static_cast<size_t>(marker & ~kHscOrderMarker) < i;
}

// The name is ignored. The caller owns the stream and hands it back through close.
binistream* MemoryModuleProvider::open(std::string) const {
    // libbinio's string stream only reads through this pointer.
    return new binisstream(const_cast<uint8_t*>(module_), bytes_);
}

void MemoryModuleProvider::close(binistream* stream) const { delete stream; }

}  // namespace pc
