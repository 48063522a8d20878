/*
 * Works out from a far module's order list how long the module is and whether it can be played
 * from a given number of bytes. Length and playability share the scan for the first marker, so
 * filler after it does not count. hsc_module_fits compares the byte count with the pattern offset
 * before anything reads the order list.
 */
#include "hsc_module.h"

namespace {
uint8_t order_entry(far_address module, size_t i) {
    return far_read(module, static_cast<uint16_t>(HSC_ORDER_OFFSET + i));
}

// The positions played in order: those before the first marker.
size_t ordered_positions(far_address module) {
    size_t i = 0;
    while (i < HSC_ORDER_ENTRIES && !(order_entry(module, i) & HSC_ORDER_MARKER)) ++i;
    return i;
}
}  // namespace

size_t hsc_module_bytes(far_address module) {
    const size_t positions = ordered_positions(module);
    size_t patterns = 0;
    for (size_t i = 0; i < positions; ++i)
        if (order_entry(module, i) + 1u > patterns) patterns = order_entry(module, i) + 1u;
    if (patterns > HSC_MAX_PATTERNS) patterns = HSC_MAX_PATTERNS;
    return HSC_PATTERNS_OFFSET + patterns * HSC_PATTERN_BYTES;
}

bool hsc_module_playable(far_address module) {
    const size_t positions = ordered_positions(module);
    if (positions == 0) return false;
    for (size_t i = 0; i < positions; ++i)
        if (order_entry(module, i) >= HSC_MAX_PATTERNS) return false;
    // Positions past 49 are never played: the tracker wraps to 0 there.
    if (positions >= HSC_POSITIONS) return true;
    const uint8_t marker = order_entry(module, positions);
    const bool jumps = marker < HSC_ORDER_END_FIRST;
    // A jump of 0x85 goes to position 5 and needs at least six positions before the marker; a
    // target equal to positions would be the marker itself.
    return !jumps || static_cast<size_t>(marker & HSC_ORDER_POSITION_MASK) < positions;
}

uint8_t hsc_patterns_in(size_t bytes) {
    if (bytes < HSC_PATTERNS_OFFSET) return 0;
    const size_t patterns = (bytes - HSC_PATTERNS_OFFSET) / HSC_PATTERN_BYTES;
    return static_cast<uint8_t>(patterns > HSC_MAX_PATTERNS ? HSC_MAX_PATTERNS : patterns);
}

bool hsc_module_fits(far_address module, size_t bytes) {
    if (bytes < HSC_PATTERNS_OFFSET) return false;
    return hsc_module_playable(module) && hsc_module_bytes(module) <= bytes;
}
