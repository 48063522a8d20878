// A remote caller's cursor keys in the one form a PEX decodes. Terminals
// send Up/Down/Right/Left as ESC [ A..D, but as ESC O A..D in application
// cursor mode, and as ESC [ 1 ; m A..D with a modifier held (Shift, Ctrl,
// Alt: m is 2..16). The host rewrites the other two to ESC [ A..D before
// the bytes are queued, so that ESC O B never reaches a lightbar as the
// hotkey B. Everything else passes unchanged and in order.
#pragma once

#include <cstdint>

namespace pexhost {

class CursorKeyForms {
public:
    // Bytes that may still turn out to be such a key (ESC, ESC O, ESC [ 1 ;
    // 5 ...) are held for the rest, each at most this long after the last
    // came: as long as the console's Esc wait, and a terminal sends a key
    // in one write. Held whole, so that a PEX never sees half a key.
    static constexpr int kHoldMs = 50;
    static constexpr int kMaxHeld = 6;  // ESC [ 1 ; 1 6
    static constexpr int kMaxOut = kMaxHeld + 3;

    // Feeds one byte that came at now_ms; writes what it lets go to out
    // (room for kMaxOut) and returns the count.
    int feed(uint8_t byte, int64_t now_ms, uint8_t* out);
    // Lets the held bytes go as they came once kHoldMs has passed (at once
    // with force: the input ended).
    int expire(int64_t now_ms, uint8_t* out, bool force = false);
    int held() const { return held_count_; }

private:
    bool goes_on(uint8_t byte) const;
    int release(uint8_t* out);

    uint8_t held_[kMaxHeld] = {};
    int held_count_ = 0;
    int64_t held_since_ms_ = 0;
};

}  // namespace pexhost
