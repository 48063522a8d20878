#include "session/cursor_key_forms.h"

namespace pexhost {
namespace {

constexpr uint8_t kEsc = 0x1B;

bool cursor_final(uint8_t byte) { return byte >= 'A' && byte <= 'D'; }
bool digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

int CursorKeyForms::release(uint8_t* out) {
    const int n = held_count_;
    for (int i = 0; i < n; ++i) out[i] = held_[i];
    held_count_ = 0;
    return n;
}

// Whether byte carries on what is held towards ESC O x or ESC [ 1 ; m x.
bool CursorKeyForms::goes_on(uint8_t byte) const {
    switch (held_count_) {
    case 0: return byte == kEsc;
    case 1: return byte == 'O' || byte == '[';
    case 2: return held_[1] == '[' && byte == '1';
    case 3: return byte == ';';
    default: return held_count_ < kMaxHeld && digit(byte);
    }
}

int CursorKeyForms::feed(uint8_t byte, int64_t now_ms, uint8_t* out) {
    const bool ss3_key = held_count_ == 2 && held_[1] == 'O';
    const bool modified_key = held_count_ >= 5;  // ESC [ 1 ; and a digit or two
    if (cursor_final(byte) && (ss3_key || modified_key)) {
        held_count_ = 0;
        out[0] = kEsc;
        out[1] = '[';
        out[2] = byte;
        return 3;
    }
    if (goes_on(byte)) {
        held_[held_count_++] = byte;
        held_since_ms_ = now_ms;
        return 0;
    }
    if (held_count_ == 0) {
        out[0] = byte;
        return 1;
    }
    // Not such a key: what was held goes on as it came, and the byte is looked at afresh.
    const int n = release(out);
    return n + feed(byte, now_ms, out + n);
}

int CursorKeyForms::expire(int64_t now_ms, uint8_t* out, bool force) {
    if (held_count_ == 0) return 0;
    if (!force && now_ms - held_since_ms_ < kHoldMs) return 0;
    return release(out);
}

}  // namespace pexhost
