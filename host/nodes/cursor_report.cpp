/*
 * Picks a terminal's cursor report out of a stream of input bytes and passes the other bytes on in
 * order. feed runs each byte through step, holding back those that could still be part of a
 * report. A mismatch sends the held bytes to out, a finished report drops them, and release hands
 * them over when no more are awaited. State lasts between calls, so a report may arrive split over
 * several.
 */
#include "nodes/cursor_report.h"

namespace pexhost {

namespace {
constexpr uint8_t ESC = 27;
bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }
}  // namespace

bool CursorReportScanner::step(uint8_t byte) {
    switch (state_) {
    case State::idle:
        if (byte != ESC) return false;
        state_ = State::esc;
        return true;
    case State::esc:
        if (byte != '[') return false;
        state_ = State::bracket;
        return true;
    case State::bracket:
        if (!is_digit(byte)) return false;
        state_ = State::row;
        digits_ = 1;
        // The first digit is taken here, so a row has at least one; "24" gives 2, then 2 * 10 + 4
        // = 24.
        row_ = byte - '0';
        return true;
    case State::row:
        if (is_digit(byte) && digits_ < kMaxDigits) {
            ++digits_;
            row_ = row_ * 10 + (byte - '0');
            return true;
        }
        if (byte != ';') return false;
        state_ = State::column;
        digits_ = 0;
        column_ = 0;
        return true;
    case State::column:
        if (is_digit(byte) && digits_ < kMaxDigits) {
            ++digits_;
            column_ = column_ * 10 + (byte - '0');
            return true;
        }
        // digits_ restarted at 0 for the column, so "R" straight after ";" is refused.
        if (byte != 'R' || digits_ == 0) return false;
        answered_ = true;
        return true;
    }
    return false;
}

size_t CursorReportScanner::feed(std::span<const uint8_t> in, std::span<uint8_t> out) {
    size_t count = 0;
    auto put = [&](uint8_t byte) {
        if (count < out.size()) out[count++] = byte;
    };
    for (uint8_t byte : in) {
        if (answered_) {
            put(byte);
            continue;
        }
        if (step(byte)) {
            if (answered_) {
                held_size_ = 0;  // the report itself is consumed
            } else {
                // The closing "R" is never held, so the longest unfinished report, 2 + 4 + 1 + 4 =
                // 11 bytes, just fits.
                held_[held_size_++] = byte;
            }
            continue;
        }
        // Not a report after all: what was held is the caller's, and this
        // byte may begin a report of its own.
        const bool began = state_ != State::idle;
        for (size_t i = 0; i < held_size_; ++i) put(held_[i]);
        held_size_ = 0;
        state_ = State::idle;
        // From idle only ESC is accepted: after ESC "[" "1" ESC, the first three bytes go out and
        // the second ESC is held.
        if (began && step(byte)) {
            held_[held_size_++] = byte;
        } else {
            put(byte);
        }
    }
    return count;
}

size_t CursorReportScanner::release(std::span<uint8_t> out) {
    size_t count = 0;
    for (size_t i = 0; i < held_size_ && count < out.size(); ++i) out[count++] = held_[i];
    held_size_ = 0;
    // Back at idle, the tail of a report arriving after this passes as ordinary input.
    state_ = State::idle;
    return count;
}

}  // namespace pexhost
