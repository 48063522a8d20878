// The caller's input: bytes from the line queued as they come, decoded into
// keys only when someone reads them; the keyboard buffer before the line;
// the waits (host_delay, the host's prompts) that keep the input flowing.
#include "session/session_core.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace pexhost {

void Session::queue_input(uint8_t byte) {
    if (input_count_ == kInputCapacity) return;  // not reached: reads ask for the room left
    // A line-mode telnet client sends Enter as a bare LF; after a CR it is
    // the second half of a CR LF and stays as it came.
    const bool lone_lf = byte == '\n' && last_queued_ != '\r';
    last_queued_ = byte;
    if (lone_lf) byte = '\r';
    input_[(input_head_ + input_count_) % kInputCapacity] = byte;
    ++input_count_;
}

// The next key of the caller's queued bytes, decoded only now, so keys
// typed ahead reach whoever reads them in the form that reader wants: the
// local console's keys always decoded, a remote caller's only at the
// host's own prompts (a PEX decodes them itself).
bool Session::next_caller_key(ConsoleKey& key, bool decode) {
    while (decoded_count_ == 0) {
        if (!decode) {
            // A sequence begun at a host prompt goes on as the bytes it was.
            decoded_count_ = decoder_.expire(now_ms(), decoded_, true);
            decoded_head_ = 0;
            if (decoded_count_ > 0) break;
            if (input_count_ == 0) return false;
            key = ConsoleKey{false, take_input()};
            return true;
        }
        if (input_count_ > 0) {
            decoded_count_ = decoder_.feed(take_input(), now_ms(), decoded_);
        } else {
            decoded_count_ = decoder_.expire(now_ms(), decoded_, input_ended_);
            if (decoded_count_ == 0) return false;
        }
        decoded_head_ = 0;
    }
    key = decoded_[decoded_head_++];
    --decoded_count_;
    return true;
}

uint8_t Session::take_input() {
    const uint8_t byte = input_[input_head_];
    input_head_ = (input_head_ + 1) % kInputCapacity;
    --input_count_;
    return byte;
}

bool Session::offer_special_key(uint16_t code) {
    // What the PEX's handler does not take is dropped, as are such keys
    // at the host's own menu prompt.
    return depth_ > 0 && runs_[depth_ - 1].handler && runs_[depth_ - 1].handler(static_cast<int16_t>(code)) != 0;
}

// Flushes what the caller is to see, then waits at most timeout_ms for
// the caller's bytes and queues them. Once the input has ended the bytes
// already queued are still the caller's keys; the call counts as lost
// when they are used up.
void Session::pump_input(int timeout_ms) {
    flush_output();
    if (!input_ended_) {
        uint8_t bytes[512];
        // The bytes held for a cursor key may yet be queued as they came.
        const int room = std::min<int>(sizeof bytes, kInputCapacity - input_count_ - key_forms_.held());
        int n = 0;
        if (room > 0)
            n = line_.read({bytes, static_cast<size_t>(room)}, timeout_ms);
        else
            clock_.wait_until(clock_.now() + std::chrono::milliseconds(timeout_ms));  // the rest waits on the line
        const int64_t now = now_ms();
        if (n < 0 || !line_.connected()) input_ended_ = true;
        uint8_t plain[CursorKeyForms::kMaxOut];
        for (int i = 0; i < n; ++i) {
            const int got = key_forms_.feed(bytes[i], now, plain);
            for (int j = 0; j < got; ++j) queue_input(plain[j]);
        }
        const int released = key_forms_.expire(now, plain, input_ended_);
        for (int j = 0; j < released; ++j) queue_input(plain[j]);
        if (n > 0) last_input_ms_ = now;
        if (options_.idle_timeout_s > 0 && !input_ended_ && now - last_input_ms_ > options_.idle_timeout_s * 1000LL) {
            message("caller idle for " + std::to_string(options_.idle_timeout_s) + " s: hung up");
            input_ended_ = true;
        }
    }
    if (input_ended_ && input_count_ == 0 && decoded_count_ == 0) line_lost_ = true;
}

signed char Session::read_key() {
    uint16_t keystroke;
    while (keyboard_.take(keystroke)) {
        if (keystroke_character(keystroke)) return static_cast<signed char>(keystroke_character(keystroke));
        // One key per read, as a keyboard gives them: a handler may keep
        // only the last key it took until the PEX has acted on it.
        if (offer_special_key(keystroke_scan_part(keystroke))) return 0;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConsoleKey key;
        while (next_caller_key(key, options_.local_console)) {
            caller_key_read_ = true;
            if (!key.special) return static_cast<signed char>(key.code);
            if (offer_special_key(key.code)) return 0;
        }
        if (attempt == 0) pump_input(options_.poll_ms);
    }
    return 0;
}

// A key for the host's own menu: the keyboard buffer first (any keystroke,
// character 0 too: it is a PEX's hand-off), then the line, where keys
// without a character have no use and are dropped.
bool Session::wait_key(uint8_t& key, bool& from_buffer) {
    for (;;) {
        uint16_t keystroke;
        if (keyboard_.take(keystroke)) {
            key = keystroke_character(keystroke);
            from_buffer = true;
            return true;
        }
        ConsoleKey caller_key;
        while (next_caller_key(caller_key, true)) {
            caller_key_read_ = true;
            if (caller_key.special) continue;
            key = static_cast<uint8_t>(caller_key.code);
            from_buffer = false;
            return true;
        }
        if (ended()) return false;
        pump_input(kHostWaitMs);
    }
}

void Session::delay(int32_t ms) {
    flush_output();
    if (options_.instant_delays) return;
    const int64_t deadline = now_ms() + std::max<int32_t>(ms, 0);
    for (int64_t left = deadline - now_ms(); left > 0 && !line_lost_; left = deadline - now_ms()) {
        if (input_ended_) {  // nothing more can come in: just let the time pass
            clock_.wait_until(clock_.now() + std::chrono::milliseconds(left));
            break;
        }
        pump_input(static_cast<int>(std::min<int64_t>(left, kHostWaitMs)));
    }
}

}  // namespace pexhost
