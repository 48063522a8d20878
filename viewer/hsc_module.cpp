/*
 * Derives from a module's order list how many bytes its patterns need and whether playback stays
 * on real patterns; the fit check combines both before the song starts.
 */
#include "hsc_module.h"

namespace {
// The positions played in order: those before the first marker.
size_t ordered_positions(const uint8_t* order) {
    size_t i = 0;
    while (i < HSC_ORDER_ENTRIES && !(order[i] & HSC_ORDER_MARKER)) ++i;
    return i;
}
}  // namespace

size_t hsc_module_bytes(const uint8_t* module) {
    const uint8_t* order = module + HSC_ORDER_OFFSET;
    const size_t positions = ordered_positions(order);
    size_t patterns = 0;
    // Order 0, 2, 1 gives 3 patterns, so 1587 + 3 x 1152 = 5043 bytes.
    for (size_t i = 0; i < positions; ++i)
        if (order[i] + 1u > patterns) patterns = order[i] + 1u;
    if (patterns > HSC_MAX_PATTERNS) patterns = HSC_MAX_PATTERNS;
    return HSC_PATTERNS_OFFSET + patterns * HSC_PATTERN_BYTES;
}

bool hsc_module_playable(const uint8_t* module) {
    const uint8_t* order = module + HSC_ORDER_OFFSET;
    const size_t positions = ordered_positions(order);
    if (positions == 0) return false;
    for (size_t i = 0; i < positions; ++i)
        if (order[i] >= HSC_MAX_PATTERNS) return false;
    // Positions past 49 are never played: the tracker wraps to 0 there.
    if (positions >= HSC_POSITIONS) return true;
    const uint8_t marker = order[positions];
    const bool jumps = marker < HSC_ORDER_END_FIRST;
    // The target must precede the marker: with three positions 0x82 passes, but 0x83 names the
    // marker itself and fails.
    return !jumps || static_cast<size_t>(marker & HSC_ORDER_POSITION_MASK) < positions;
}

uint8_t hsc_patterns_in(size_t bytes) {
    // Without this the unsigned subtraction below would wrap to a huge count.
    if (bytes < HSC_PATTERNS_OFFSET) return 0;
    const size_t patterns = (bytes - HSC_PATTERNS_OFFSET) / HSC_PATTERN_BYTES;
    return static_cast<uint8_t>(patterns > HSC_MAX_PATTERNS ? HSC_MAX_PATTERNS : patterns);
}

bool hsc_module_fits(const uint8_t* module, size_t bytes) {
    // Must come first: the checks below read the whole order list without knowing the length.
    if (bytes < HSC_PATTERNS_OFFSET) return false;
    return hsc_module_playable(module) && hsc_module_bytes(module) <= bytes;
}
