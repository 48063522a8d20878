/*
 * Merges the caller's line and the kept special key into one key code per call; the state of a
 * cursor sequence being decoded lives only within that call.
 */
#include "remote_keys.h"

#include "host_api.h"
#include "terminal.h"

namespace {

constexpr int16_t ESC = 27;

enum class DecodeState { Plain, AfterEsc, AfterBracket };

// ESC "[" and a final letter: the cursor keys of an ANSI terminal.
int16_t decode_final(int16_t c) {
    switch (c) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'K': return KEY_END;
    // An unlisted final character comes back as itself: ESC [ Z gives 'Z'.
    default: return c;
    }
}

// The signed cast makes bytes from 128 up negative: 0xE9 arrives as -23.
int16_t read_line_char() { return static_cast<int16_t>(static_cast<signed char>(host_read_key())); }

}  // namespace

int16_t read_remote_key() {
    int16_t c = 0;
    DecodeState state = DecodeState::Plain;
    for (;;) {
        if (c == 0) {
            c = read_line_char();
            if (c == 0) {
                // A character on the line goes before a kept special key.
                if (function_key_pending == 1) {
                    // Cleared so that one press is delivered only once.
                    function_key_pending = 0;
                    return pending_function_key;
                }
                return 0;
            }
        }
        switch (state) {
        case DecodeState::Plain:
            if (c != ESC) return c;
            c = 0;
            for (int16_t n = 0; n < ESC_WAIT_READS && c == 0; ++n) c = read_line_char();
            if (c == 0) return ESC;
            state = DecodeState::AfterEsc;
            [[fallthrough]];
        case DecodeState::AfterEsc:
            // The ESC is dropped here: ESC x returns just 'x'.
            if (c != '[') return c;
            state = DecodeState::AfterBracket;
            // Zero makes the top of the loop read the final character.
            c = 0;
            break;
        case DecodeState::AfterBracket: return decode_final(c);
        }
    }
}
