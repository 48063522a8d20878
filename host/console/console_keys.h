// Keys of the local terminal that have no character (cursor keys, Home,
// End, PgUp/PgDn, Insert/Delete, F1-F10) arrive as escape sequences of the
// xterm and Linux-console families. The decoder turns them into PC key
// codes, scan code in the high byte; every other byte is a character.
// A lone ESC (the Esc key) is told apart by time: it becomes a character
// when nothing has followed it for kEscapeWaitMs.
#pragma once

#include <cstdint>

namespace pexhost {

struct ConsoleKey {
    bool special = false;  // true: code is a PC key code; false: character
    uint16_t code = 0;     // scan code << 8, or the character byte
};

class ConsoleKeyDecoder {
public:
    // A terminal sends a whole sequence in one write; 50 ms covers a slow
    // link and is still shorter than a keystroke of a fast typist.
    static constexpr int kEscapeWaitMs = 50;
    static constexpr int kMaxKeysPerCall = 17;  // a whole pending sequence and one byte

    // Feeds one byte that came in at now_ms; stores the keys it completes
    // in out (room for kMaxKeysPerCall) and returns their count.
    int feed(uint8_t byte, int64_t now_ms, ConsoleKey* out);
    // Gives back a begun sequence as characters once it waited too long
    // (or at once with force, at the end of input).
    int expire(int64_t now_ms, ConsoleKey* out, bool force = false);

private:
    enum class State { Plain, Escape, Csi, Ss3, LinuxFunction, Discard };
    int flush_pending(ConsoleKey* out);

    static constexpr int kMaxPending = 16;  // longest sequence kept
    State state_ = State::Plain;
    uint8_t pending_[kMaxPending] = {};
    int pending_count_ = 0;
    int64_t escape_at_ms_ = 0;
};

}  // namespace pexhost
